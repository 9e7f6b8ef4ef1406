// The effect's WebAssembly engine behind a small class, the same in the page, its
// AudioWorklet and its render Worker. Nothing here needs a DOM or a TextDecoder, which
// an AudioWorklet's scope lacks.

export class Engine {
  /** module: a compiled WebAssembly.Module of kelm.wasm. */
  constructor(module) {
    // The engine needs nothing from outside; any function a toolchain leaves to import
    // (a note that memory grew) is answered with a no-op.
    const imports = {};
    for (const wanted of WebAssembly.Module.imports(module)) {
      if (wanted.kind === 'function') (imports[wanted.module] ??= {})[wanted.name] = () => 0;
    }
    this.exports = new WebAssembly.Instance(module, imports).exports;
    if (this.exports._initialize) this.exports._initialize();
    const x = this.exports;
    this.maxBlock = x.vk_max_block ? x.vk_max_block() : 8192;
    this.parameters = [];
    for (let i = 0; i < x.vk_parameter_count(); ++i) {
      this.parameters.push({
        index: i,
        id: this.string(x.vk_parameter_id(i)),
        name: this.string(x.vk_parameter_name(i)),
        default: x.vk_parameter_default(i),
      });
    }
  }

  /** A NUL-terminated string of the module's memory (ASCII). */
  string(pointer) {
    const bytes = new Uint8Array(this.exports.memory.buffer);
    let text = '';
    for (let i = pointer; bytes[i] !== 0; ++i) text += String.fromCharCode(bytes[i]);
    return text;
  }

  indexOf(id) {
    const p = this.parameters.find((q) => q.id === id);
    if (!p) throw new Error(`no parameter ${id}`);
    return p.index;
  }

  /** The plug-in's text for a value: seven decimals of the value as it holds it. */
  valueText(index, value) {
    return this.string(this.exports.vk_value_text(index, value));
  }

  create(sampleRate) {
    return new Effect(this, sampleRate);
  }
}

/** One prepared effect, its parameters at their defaults until set. */
export class Effect {
  constructor(engine, sampleRate) {
    this.engine = engine;
    this.x = engine.exports;
    this.handle = this.x.vk_create(sampleRate);
    if (!this.handle) throw new Error('the engine is out of memory');
    this.leftAt = this.x.vk_left(this.handle);
    this.rightAt = this.x.vk_right(this.handle);
    this.views();
  }

  // Memory may grow; views onto an old buffer are then empty and are made again.
  views() {
    const buffer = this.x.memory.buffer;
    if (this.buffer !== buffer) {
      this.buffer = buffer;
      this.left = new Float32Array(buffer, this.leftAt, this.engine.maxBlock);
      this.right = new Float32Array(buffer, this.rightAt, this.engine.maxBlock);
    }
  }

  set(index, value) { this.x.vk_set(this.handle, index, value); }

  /** Sets every parameter by id from an object of values. */
  setAll(values) {
    for (const p of this.engine.parameters) {
      if (p.id in values) this.set(p.index, values[p.id]);
    }
  }

  settle() { return this.x.vk_settle(this.handle); }

  level() { return this.x.vk_level(this.handle); }

  /** Processes numSamples of left and right (arrays of at least that length, from
      offset) in place, one block of at most maxBlock. */
  process(left, right, numSamples, offset = 0) {
    this.views();
    this.left.set(offset === 0 && left.length === numSamples ? left : left.subarray(offset, offset + numSamples));
    this.right.set(offset === 0 && right.length === numSamples ? right : right.subarray(offset, offset + numSamples));
    this.x.vk_process(this.handle, numSamples);
    this.views();
    left.set(this.left.subarray(0, numSamples), offset);
    right.set(this.right.subarray(0, numSamples), offset);
  }

  destroy() {
    if (this.handle) this.x.vk_destroy(this.handle);
    this.handle = 0;
  }
}
