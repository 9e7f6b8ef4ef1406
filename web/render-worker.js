// The offline render off the page's main thread: the page posts the compiled engine
// once, each file once, then the settings for each render, and gets the WAV's parts back.
import { Engine } from './kelm.js';
import { renderFile } from './render.js';

let engine = null;
let input = null;

onmessage = (event) => {
  const message = event.data;
  try {
    if (message.type === 'engine') {
      engine = new Engine(message.module instanceof WebAssembly.Module ? message.module : new WebAssembly.Module(message.module));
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
