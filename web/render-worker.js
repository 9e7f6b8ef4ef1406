// The offline render off the page's main thread: the page posts the compiled engine
// once, each file once, then the settings for each render, and gets the WAV's parts back.
import { Engine } from './kelm.js';
import { renderFile } from './render.js';

let engine = null;
let input = null;

/** The engine's first blocks run in the browser's quick baseline code until its
    optimising compiler has taken the loop. A second of noise through every stage here,
    while the page loads, lets the listener's first render run at full speed. */
function warmUp() {
  const effect = engine.create(48000);
  try {
    effect.setAll({ shimmer: 0.5, scatter: 0.5, chop: 0.5, drift: 0.5 });
    const left = new Float32Array(512), right = new Float32Array(512);
    let seed = 1;
    for (let block = 0; block < 94; ++block) {
      for (let i = 0; i < 512; ++i) {
        seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
        left[i] = right[i] = (seed / 4294967296 - 0.5) * 0.5;
      }
      effect.process(left, right, 512);
    }
  } finally {
    effect.destroy();
  }
}

onmessage = (event) => {
  const message = event.data;
  try {
    if (message.type === 'engine') {
      engine = new Engine(message.module instanceof WebAssembly.Module ? message.module : new WebAssembly.Module(message.module));
      warmUp();
      return;
    }
    if (message.type === 'source') {
      input = message.input; // kept for every render of it: a long file crosses over once
      return;
    }
    if (message.type === 'render') {
      const started = performance.now();
      const result = renderFile(engine, input, message.values, message.options);
      const seconds = (performance.now() - started) / 1000;
      postMessage({ type: 'rendered', id: message.id, ...result, seconds },
                  [result.header, result.samples.buffer]);
    }
  } catch (error) {
    postMessage({ type: 'failed', id: message.id, message: String(error && error.message || error) });
  }
};
