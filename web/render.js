// The offline render, step for step as vorra-kelm-render does it: a prepared effect with
// the settings applied, its glide settled, then the input and the tail's silence in one
// run of consecutive blocks, a mono source feeding both inputs.
import { floatWavHeader } from './wav.js';

export const renderDefaults = { block: 512, tailSeconds: 10, settle: true };

/** input: { sampleRate, channels, length }; values: { id: value } in parameter units.
    Returns the stereo 32-bit float WAV as [header, samples] (an ArrayBuffer and a
    Float32Array of interleaved frames; a Blob of the two is the file) and the RMS of the
    dry input and of the processed output over the input's length. */
export function renderFile(engine, input, values, options = {}) {
  const { block, tailSeconds, settle } = { ...renderDefaults, ...options };
  const rate = input.sampleRate, length = input.length;
  const total = length + Math.round(tailSeconds * rate);
  const effect = engine.create(rate);
  try {
    effect.setAll(values);
    if (settle) effect.settle();

    const inL = input.channels[0], inR = input.channels[input.channels.length > 1 ? 1 : 0];
    const left = new Float32Array(block), right = new Float32Array(block);
    const samples = new Float32Array(total * 2);
    let drySquares = 0, wetSquares = 0;
    for (let position = 0; position < total; position += block) {
      const n = Math.min(block, total - position);
      const fromInput = Math.max(0, Math.min(length - position, n));
      for (let i = 0; i < n; ++i) {
        left[i] = i < fromInput ? inL[position + i] : 0;
        right[i] = i < fromInput ? inR[position + i] : 0;
        if (i < fromInput) drySquares += left[i] * left[i] + right[i] * right[i];
      }
      effect.process(left, right, n);
      for (let i = 0, at = position * 2; i < n; ++i, at += 2) {
        samples[at] = left[i];
        samples[at + 1] = right[i];
        if (i < fromInput) wetSquares += left[i] * left[i] + right[i] * right[i];
      }
    }
    const count = Math.max(1, 2 * length);
    return {
      header: floatWavHeader(rate, total),
      samples,
      frames: total,
      dryRms: Math.sqrt(drySquares / count),
      wetRms: Math.sqrt(wetSquares / count),
    };
  } finally {
    effect.destroy();
  }
}
