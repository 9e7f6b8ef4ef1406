// The player and the effect on the audio thread: the source's samples go through the
// effect in 128-sample blocks, and both the dry and the processed signal leave the node
// (outputs 0 and 1) so that the page can switch between them without a gap.
import { Engine } from './kelm.js';

class KelmPlayer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { wasm, values } = options.processorOptions;
    this.engine = new Engine(wasm instanceof WebAssembly.Module ? wasm : new WebAssembly.Module(wasm));
    this.values = { ...values };
    this.effect = this.engine.create(sampleRate);
    this.effect.setAll(this.values);
    this.source = null;
    this.position = 0;
    this.playing = false;
    this.loop = true;
    this.capture = null; // while a test captures: the blocks still wanted and those taken
    this.left = new Float32Array(128);
    this.right = new Float32Array(128);
    this.sinceReport = 0;
    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    switch (message.type) {
      case 'source':
        this.source = message.source;
        this.position = 0;
        break;
      case 'set':
        this.values[message.id] = message.value;
        this.effect.set(this.engine.indexOf(message.id), message.value);
        break;
      case 'play':
        if (this.source && this.position >= this.source.length) this.position = 0;
        this.playing = true;
        break;
      case 'stop':
        this.playing = false;
        break;
      case 'seek':
        this.position = Math.max(0, Math.min(message.position, this.source ? this.source.length : 0));
        break;
      case 'loop':
        this.loop = message.loop;
        break;
      case 'capture':
        // From the start of the source with a new effect at the settings in force, as
        // a render without settling starts: the blocks come back as they leave the effect.
        this.effect.destroy();
        this.effect = this.engine.create(sampleRate);
        this.effect.setAll(this.values);
        this.position = 0;
        this.playing = true;
        this.loop = false;
        this.capture = { wanted: message.blocks, left: [], right: [] };
        break;
    }
  }

  process(inputs, outputs) {
    const dry = outputs[0], wet = outputs[1];
    const n = wet[0].length;
    const left = this.left.length === n ? this.left : (this.left = new Float32Array(n));
    const right = this.right.length === n ? this.right : (this.right = new Float32Array(n));
    left.fill(0);
    right.fill(0);

    const source = this.source;
    if (this.playing && source) {
      const sourceLeft = source.channels[0], sourceRight = source.channels[source.channels.length > 1 ? 1 : 0];
      for (let i = 0; i < n; ++i) {
        if (this.position >= source.length) {
          if (!this.loop || source.length === 0) { this.playing = false; break; }
          this.position = 0;
        }
        left[i] = sourceLeft[this.position];
        right[i] = sourceRight[this.position];
        ++this.position;
      }
    }
    dry[0].set(left);
    if (dry[1]) dry[1].set(right);

    this.effect.process(left, right, n);
    wet[0].set(left);
    if (wet[1]) wet[1].set(right);

    if (this.capture) {
      this.capture.left.push(left.slice());
      this.capture.right.push(right.slice());
      if (this.capture.left.length >= this.capture.wanted) {
        this.port.postMessage({ type: 'captured', left: this.capture.left, right: this.capture.right });
        this.capture = null;
      }
    }

    this.sinceReport += n;
    if (this.sinceReport >= sampleRate / 30) {
      this.sinceReport = 0;
      this.port.postMessage({ type: 'position', position: this.position, playing: this.playing, level: this.effect.level() });
    }
    return true;
  }
}

registerProcessor('kelm-player', KelmPlayer);
