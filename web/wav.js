// WAV files read and written in the page itself, so that a file plays and renders at its
// own rate with the same sample values as the native renderer reads: no resampling, no
// browser decoder in between.

export class AudioError extends Error {}

const PCM = 1, FLOAT = 3, EXTENSIBLE = 0xfffe;

/** Reads a RIFF WAVE file: PCM of 8, 16, 24 or 32 bits, or 32-bit float, mono or stereo.
    Returns { sampleRate, channels: [Float32Array, ...], length }, or null when the bytes
    are not a RIFF WAVE file at all (another decoder may know them). Throws AudioError
    for a WAV file it cannot play. Integers become floats as the native reader makes
    them: the code over 2^(bits-1), 8-bit offset by 128, rounded once to single precision. */
export function parseWav(arrayBuffer) {
  const view = new DataView(arrayBuffer);
  const tag = (at) => String.fromCharCode(view.getUint8(at), view.getUint8(at + 1), view.getUint8(at + 2), view.getUint8(at + 3));
  if (view.byteLength < 12 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') return null;

  let format = null, data = null;
  for (let at = 12; at + 8 <= view.byteLength;) {
    const id = tag(at), size = view.getUint32(at + 4, true), body = at + 8;
    if (id === 'fmt ') {
      if (size < 16 || body + 16 > view.byteLength) throw new AudioError('its format chunk is cut short');
      format = {
        code: view.getUint16(body, true),
        channels: view.getUint16(body + 2, true),
        sampleRate: view.getUint32(body + 4, true),
        blockAlign: view.getUint16(body + 12, true),
        bits: view.getUint16(body + 14, true),
      };
      if (format.code === EXTENSIBLE && size >= 40 && body + 26 <= view.byteLength) {
        format.code = view.getUint16(body + 24, true); // the sub-format's first two bytes
      }
    } else if (id === 'data') {
      data = { at: body, size };
      break;
    }
    at = body + size + (size & 1); // chunks are padded to an even length
  }
  if (!format) throw new AudioError('it has no format chunk');
  if (!data) throw new AudioError('it has no audio data');

  const { code, channels, sampleRate, bits } = format;
  if (code !== PCM && code !== FLOAT) throw new AudioError(`its encoding (format ${code}) is not PCM or float`);
  if (code === FLOAT && bits !== 32) throw new AudioError(`${bits}-bit float is not supported (32-bit float is)`);
  if (code === PCM && ![8, 16, 24, 32].includes(bits)) throw new AudioError(`${bits}-bit PCM is not supported`);
  if (channels < 1 || channels > 2) throw new AudioError(`it has ${channels} channels; only mono and stereo are supported`);
  if (!(sampleRate > 0)) throw new AudioError('its header gives no sample rate');

  const bytes = bits / 8, frameBytes = bytes * channels;
  const length = Math.floor(data.size / frameBytes);
  if (data.at + length * frameBytes > view.byteLength) {
    throw new AudioError('it is truncated: it holds less audio than its header promises');
  }

  const out = [];
  for (let c = 0; c < channels; ++c) out.push(new Float32Array(length));
  for (let c = 0; c < channels; ++c) {
    const samples = out[c];
    let at = data.at + c * bytes;
    if (code === FLOAT) {
      for (let i = 0; i < length; ++i, at += frameBytes) samples[i] = view.getFloat32(at, true);
    } else if (bits === 16) {
      for (let i = 0; i < length; ++i, at += frameBytes) samples[i] = view.getInt16(at, true) / 32768;
    } else if (bits === 24) {
      for (let i = 0; i < length; ++i, at += frameBytes) {
        const code24 = view.getUint8(at) | (view.getUint8(at + 1) << 8) | (view.getInt8(at + 2) << 16);
        samples[i] = code24 / 8388608;
      }
    } else if (bits === 32) {
      for (let i = 0; i < length; ++i, at += frameBytes) samples[i] = view.getInt32(at, true) / 2147483648;
    } else {
      for (let i = 0; i < length; ++i, at += frameBytes) samples[i] = (view.getUint8(at) - 128) / 128;
    }
    // A Float32Array store rounds the double quotient to nearest, as Math.fround does.
  }
  return { sampleRate, channels: out, length };
}

/** The 94-byte header vorra-kelm-render writes before a stereo 32-bit float WAV's
    samples: RIFF, a 28-byte JUNK chunk that holds the place of RF64's ds64, the 18-byte
    IEEE-float "fmt ", "fact" with the frame count, then "data". */
export function floatWavHeader(sampleRate, frames) {
  const channels = 2, blockAlign = channels * 4, dataBytes = frames * blockAlign;
  const header = new ArrayBuffer(94), view = new DataView(header);
  let at = 0;
  const tag = (text) => { for (const ch of text) view.setUint8(at++, ch.charCodeAt(0)); };
  const u32 = (value) => { view.setUint32(at, value, true); at += 4; };
  const u16 = (value) => { view.setUint16(at, value, true); at += 2; };
  if (4 + 36 + 26 + 12 + 8 + dataBytes > 0xffffffff) throw new AudioError('the render would pass 4 GiB, which a WAV cannot hold');
  tag('RIFF'); u32(4 + 36 + 26 + 12 + 8 + dataBytes); tag('WAVE');
  tag('JUNK'); u32(28); at += 28; // zeros
  tag('fmt '); u32(18); u16(FLOAT); u16(channels);
  u32(Math.trunc(sampleRate)); u32(Math.trunc(sampleRate * blockAlign)); u16(blockAlign); u16(32); u16(0);
  tag('fact'); u32(4); u32(frames);
  tag('data'); u32(dataBytes);
  return header;
}
