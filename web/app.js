// The page: a sound, the nine controls and the factory presets, heard through the effect
// in an AudioWorklet, drawn as it plays, and rendered to a file in a Worker.
import { Engine } from './kelm.js';
import { parseWav, AudioError } from './wav.js';

const $ = (id) => document.getElementById(id);

const state = {
  wasm: null,        // the engine's bytes, for the worklet
  module: null,      // the compiled engine
  engine: null,      // the page's own instance: names, defaults and value texts
  presets: [],
  values: {},        // id: value in parameter units, as the controls show them
  source: null,      // { name, sampleRate, channels, length, dryRms }
  context: null,
  node: null,
  dryGain: null,
  wetGain: null,
  analyser: null,
  playing: false,
  position: 0,
  hearingDry: false,
  rms: null,         // { dry, wet } of the last render
  render: null,      // the last render: { id, blob, frames, seconds }
  renderId: 0,
  renderWanted: 0,
  worker: null,
  waiters: [],       // resolve functions waiting for the render of the settings in force
};

// What tests read back; nothing on the page depends on it.
const page = {
  state,
  lastDownload: null,
  errors: [],
  captureBlocks,
  currentRender,
};
window.kelmPage = page;
window.addEventListener('error', (event) => page.errors.push(String(event.message)));
window.addEventListener('unhandledrejection', (event) => page.errors.push(String(event.reason)));

//==============================================================================
// Presets

/** The factory preset table: a header line naming the columns, '#' comments, and a
    purpose that may hold commas (everything after the tenth comma). */
function parsePresets(text, ids) {
  const presets = [];
  let header = null;
  for (const line of text.split(/\r?\n/)) {
    if (line.trim() === '' || line.startsWith('#')) continue;
    const fields = line.split(',');
    if (!header) { header = fields; continue; }
    const values = {};
    ids.forEach((id) => { values[id] = Number(fields[header.indexOf(id)]); });
    presets.push({ name: fields[0], values, purpose: fields.slice(header.length - 1).join(',') });
  }
  return presets;
}

//==============================================================================
// Controls

function buildControls() {
  const box = $('parameters');
  for (const p of state.engine.parameters) {
    state.values[p.id] = p.default;
    const label = document.createElement('label');
    label.htmlFor = `p-${p.id}`;
    label.textContent = p.name;
    const output = document.createElement('output');
    output.id = `t-${p.id}`;
    output.htmlFor = `p-${p.id}`;
    const input = document.createElement('input');
    input.id = `p-${p.id}`;
    input.dataset.id = p.id;
    if (p.id === 'freeze') {
      input.type = 'checkbox';
      const holder = document.createElement('span');
      holder.append(input);
      box.append(label, holder, output);
      input.addEventListener('change', () => setValue(p.id, input.checked ? 1 : 0, true));
    } else {
      input.type = 'range';
      input.min = '0';
      input.max = '1';
      input.step = '0.01';
      box.append(label, input, output);
      input.addEventListener('input', () => setValue(p.id, Number(input.value), true));
    }
    input.setAttribute('aria-describedby', output.id);
  }
  showValues();

  const select = $('preset');
  const custom = document.createElement('option');
  custom.value = 'custom';
  custom.textContent = 'Your own settings';
  custom.disabled = true;
  select.append(custom);
  for (const preset of state.presets) {
    const option = document.createElement('option');
    option.value = preset.name;
    option.textContent = preset.name;
    select.append(option);
  }
  select.addEventListener('change', () => choosePreset(select.value));
}

function showValues() {
  for (const p of state.engine.parameters) {
    const value = state.values[p.id];
    const input = $(`p-${p.id}`);
    if (input.type === 'checkbox') input.checked = value > 0.5;
    else input.value = String(value);
    const text = state.engine.valueText(p.index, value);
    $(`t-${p.id}`).value = text;
    input.setAttribute('aria-valuetext', text);
  }
}

function setValue(id, value, fromControl) {
  state.values[id] = value;
  if (state.node) state.node.port.postMessage({ type: 'set', id, value });
  if (fromControl) {
    $('preset').value = matchingPreset();
    $('preset-purpose').textContent = '';
  }
  const p = state.engine.parameters[state.engine.indexOf(id)];
  const text = state.engine.valueText(p.index, value);
  $(`t-${id}`).value = text;
  $(`p-${id}`).setAttribute('aria-valuetext', text);
  scheduleRender();
}

/** The preset the controls show, '' for the defaults, or 'custom' when neither. */
function matchingPreset() {
  const same = (values) => state.engine.parameters.every((p) => values[p.id] === state.values[p.id]);
  if (same(Object.fromEntries(state.engine.parameters.map((p) => [p.id, p.default])))) return '';
  const found = state.presets.find((preset) => same(preset.values));
  return found ? found.name : 'custom';
}

function choosePreset(name) {
  const preset = state.presets.find((p) => p.name === name);
  const values = preset ? preset.values : Object.fromEntries(state.engine.parameters.map((p) => [p.id, p.default]));
  for (const p of state.engine.parameters) setValue(p.id, values[p.id], false);
  showValues();
  $('preset-purpose').textContent = preset ? preset.purpose : '';
}

//==============================================================================
// Sources

function showMessage(text) {
  const box = $('message');
  box.textContent = text;
  box.hidden = !text;
}

async function openFile(file) {
  showMessage('');
  try {
    const bytes = await file.arrayBuffer();
    let audio;
    try {
      audio = parseWav(bytes);
    } catch (error) {
      if (error instanceof AudioError) throw new AudioError(`it is a WAV file this page cannot play: ${error.message}`);
      throw error;
    }
    if (!audio) audio = await decodeOther(bytes);
    if (audio.length === 0) throw new AudioError('it holds no audio');
    if (audio.sampleRate < 3000 || audio.sampleRate > 768000) {
      throw new AudioError(`its rate of ${audio.sampleRate} Hz is outside the 3000 to 768000 Hz a browser plays at`);
    }
    await useSource({ name: file.name, ...audio });
  } catch (error) {
    const reason = error instanceof AudioError ? error.message : `${error.name || 'Error'}: ${error.message || error}`;
    showMessage(`Could not open “${file.name}”: ${reason}. The sound before it goes on playing.`);
  }
}

/** Any other format, through the browser's decoder, at the rate of the running audio. */
async function decodeOther(bytes) {
  const rate = state.context ? state.context.sampleRate : 48000;
  const decoder = new OfflineAudioContext(1, 1, rate);
  let buffer;
  try {
    buffer = await decoder.decodeAudioData(bytes);
  } catch (error) {
    throw new AudioError(`the browser cannot decode it (${error.message || error.name || error})`);
  }
  if (buffer.numberOfChannels > 2) {
    throw new AudioError(`it has ${buffer.numberOfChannels} channels; only mono and stereo are supported`);
  }
  const channels = [];
  for (let c = 0; c < buffer.numberOfChannels; ++c) channels.push(buffer.getChannelData(c).slice());
  return { sampleRate: buffer.sampleRate, channels, length: buffer.length };
}

async function useSource(source) {
  let squares = 0;
  const right = source.channels[source.channels.length - 1];
  for (let i = 0; i < source.length; ++i) squares += source.channels[0][i] ** 2 + right[i] ** 2;
  source.dryRms = Math.sqrt(squares / Math.max(1, 2 * source.length));
  state.source = source;
  state.position = 0;
  $('source-name').textContent = source.name;
  $('source-info').textContent = `(${source.channels.length === 1 ? 'mono' : 'stereo'}, ${source.sampleRate} Hz, ` +
    `${(source.length / source.sampleRate).toFixed(2)} s)`;
  drawWaveformPeaks();
  state.worker.postMessage({ type: 'source', input: { sampleRate: source.sampleRate, channels: source.channels, length: source.length } });
  await startAudio(source.sampleRate);
  state.node.port.postMessage({ type: 'source', source: { channels: source.channels, length: source.length } });
  state.node.port.postMessage({ type: 'loop', loop: $('loop').checked });
  if (state.playing) state.node.port.postMessage({ type: 'play' });
  scheduleRender();
}

//==============================================================================
// Audio

/** An AudioContext at the source's own rate, so that nothing is resampled on the way
    into the effect; made again only when the rate changes. */
async function startAudio(rate) {
  if (state.context && state.context.sampleRate === rate) return;
  if (state.context) {
    state.node.port.onmessage = null;
    await state.context.close();
  }
  const context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
  await context.audioWorklet.addModule('player-worklet.js');
  const node = new AudioWorkletNode(context, 'kelm-player', {
    numberOfInputs: 0,
    numberOfOutputs: 2,
    outputChannelCount: [2, 2],
    processorOptions: { wasm: state.wasm, values: { ...state.values } },
  });
  const dryGain = context.createGain(), wetGain = context.createGain();
  const analyser = context.createAnalyser();
  analyser.fftSize = 2048;
  analyser.smoothingTimeConstant = 0;
  node.connect(dryGain, 0).connect(analyser);
  node.connect(wetGain, 1).connect(analyser);
  analyser.connect(context.destination);
  node.port.onmessage = (event) => fromPlayer(event.data);
  Object.assign(state, { context, node, dryGain, wetGain, analyser });
  // A context made again for a new rate starts suspended where the browser waits for
  // a click; after the first, it may run at once.
  if (context.state !== 'running') context.resume().catch(() => {});
  setMonitorGains(true);
}

function fromPlayer(message) {
  if (message.type === 'position') {
    state.position = message.position;
    if (state.playing && !message.playing) setPlaying(false, false);
  } else if (message.type === 'captured' && page.onCaptured) {
    page.onCaptured(message);
  }
}

function setPlaying(playing, tell = true) {
  state.playing = playing;
  $('play').textContent = playing ? 'Stop' : 'Play';
  $('play').setAttribute('aria-pressed', String(playing));
  if (tell && state.node) state.node.port.postMessage({ type: playing ? 'play' : 'stop' });
}

async function togglePlay() {
  if (!state.context) return;
  if (state.context.state !== 'running') await state.context.resume();
  $('autoplay-note').hidden = true;
  setPlaying(!state.playing);
}

/** Dry and processed each at the gain that brings it to the quieter one's RMS, when
    asked for; the switch then only chooses which is heard. */
function setMonitorGains(now = false) {
  if (!state.context) return;
  let dry = 1, wet = 1;
  if ($('match').checked && state.rms && state.rms.dry > 0 && state.rms.wet > 0) {
    const target = Math.min(state.rms.dry, state.rms.wet);
    dry = target / state.rms.dry;
    wet = target / state.rms.wet;
  }
  const t = state.context.currentTime;
  const glide = (param, value) => now ? param.setValueAtTime(value, t) : param.setTargetAtTime(value, t, 0.015);
  glide(state.dryGain.gain, state.hearingDry ? dry : 0);
  glide(state.wetGain.gain, state.hearingDry ? 0 : wet);
}

function toggleCompare() {
  state.hearingDry = !state.hearingDry;
  $('hearing').textContent = state.hearingDry ? 'dry' : 'processed';
  $('compare').setAttribute('aria-checked', String(!state.hearingDry));
  setMonitorGains();
}

/** For the tests: the next `blocks` blocks of the worklet's output from the start of
    the source, with a new effect at the settings in force. */
function captureBlocks(blocks) {
  return new Promise((resolve) => {
    page.onCaptured = (message) => {
      page.onCaptured = null;
      resolve(message);
    };
    if (!state.playing) setPlaying(true, false);
    state.node.port.postMessage({ type: 'capture', blocks });
  });
}

//==============================================================================
// The offline render

function scheduleRender() {
  state.renderWanted = ++state.renderId;
  state.render = null; // a download asked for meanwhile waits for the new render
  $('render-status').textContent = 'Rendering…';
  clearTimeout(state.renderTimer);
  state.renderTimer = setTimeout(startRender, 150);
}

function startRender() {
  if (!state.source || state.renderBusy) return;
  state.renderBusy = state.renderWanted;
  state.worker.postMessage({ type: 'render', id: state.renderWanted, values: { ...state.values } });
}

function fromWorker(message) {
  const id = state.renderBusy;
  state.renderBusy = 0;
  if (message.type === 'failed') {
    $('render-status').textContent = `The render failed: ${message.message}`;
    answerWaiters(null);
  } else if (id === state.renderWanted) {
    const source = state.source;
    const blob = new Blob([message.header, message.samples], { type: 'audio/wav' });
    state.render = { id, blob, frames: message.frames, seconds: message.seconds };
    state.rms = { dry: message.dryRms, wet: message.wetRms };
    setMonitorGains();
    const length = message.frames / source.sampleRate;
    const speed = length / Math.max(message.seconds, 1e-6);
    $('render-status').textContent = `${length.toFixed(2)} s rendered in ${message.seconds.toFixed(2)} s ` +
      `(${speed.toFixed(0)} × real time). RMS dry ${decibels(message.dryRms)}, processed ${decibels(message.wetRms)}.`;
    $('download').disabled = false;
    answerWaiters(state.render);
  }
  if (state.renderWanted !== id) startRender(); // the settings moved on meanwhile
}

function answerWaiters(render) {
  const waiting = state.waiters;
  state.waiters = [];
  waiting.forEach((resolve) => resolve(render));
}

function decibels(rms) {
  return rms > 0 ? `${(20 * Math.log10(rms)).toFixed(1)} dBFS` : 'silent';
}

/** The render of the file and settings in force, once it is there. */
function currentRender() {
  if (state.render) return Promise.resolve(state.render);
  return new Promise((resolve) => state.waiters.push(resolve));
}

async function download() {
  const render = await currentRender();
  if (!render) return; // the render failed, and its status says why
  const base = state.source.name.replace(/\.[^.]*$/, '') || 'sound';
  const name = `${base}-kelm.wav`;
  page.lastDownload = { blob: render.blob, name, values: { ...state.values } };
  const link = document.createElement('a');
  link.href = URL.createObjectURL(render.blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

//==============================================================================
// Drawing

let peaks = null;

function drawWaveformPeaks() {
  const canvas = $('wave');
  const width = canvas.width = Math.round(canvas.clientWidth * devicePixelRatio) || 800;
  const height = canvas.height = Math.round(110 * devicePixelRatio);
  const source = state.source;
  const offscreen = document.createElement('canvas');
  offscreen.width = width;
  offscreen.height = height;
  const g = offscreen.getContext('2d');
  g.fillStyle = '#0d0f12';
  g.fillRect(0, 0, width, height);
  g.fillStyle = '#4f8f88';
  const perColumn = source.length / width;
  const middle = height / 2;
  for (let x = 0; x < width; ++x) {
    let low = 0, high = 0;
    const from = Math.floor(x * perColumn), to = Math.max(from + 1, Math.floor((x + 1) * perColumn));
    for (const channel of source.channels) {
      for (let i = from; i < to && i < source.length; ++i) {
        if (channel[i] < low) low = channel[i];
        if (channel[i] > high) high = channel[i];
      }
    }
    g.fillRect(x, middle - high * middle, 1, Math.max(1, (high - low) * middle));
  }
  peaks = offscreen;
}

function drawWaveform() {
  const canvas = $('wave');
  if (!peaks || !state.source) return;
  const g = canvas.getContext('2d');
  g.drawImage(peaks, 0, 0);
  const x = Math.round((state.position / Math.max(1, state.source.length)) * canvas.width);
  g.fillStyle = '#ffd166';
  g.fillRect(x - 1, 0, 2 * devicePixelRatio, canvas.height);
}

let spectrumBins = null;

/** One new column a frame at the right edge; frequencies on a log scale, 40 Hz up. */
function drawSpectrum() {
  const canvas = $('spectrum');
  const g = canvas.getContext('2d');
  const width = Math.round(canvas.clientWidth * devicePixelRatio) || 800;
  const height = Math.round(150 * devicePixelRatio);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    g.fillStyle = '#0d0f12';
    g.fillRect(0, 0, width, height);
  }
  if (!state.analyser) return;
  const analyser = state.analyser;
  if (!spectrumBins || spectrumBins.length !== analyser.frequencyBinCount) spectrumBins = new Uint8Array(analyser.frequencyBinCount);
  analyser.getByteFrequencyData(spectrumBins);
  const step = Math.max(1, Math.round(2 * devicePixelRatio));
  g.drawImage(canvas, step, 0, width - step, height, 0, 0, width - step, height);
  const nyquist = state.context.sampleRate / 2, lowest = 40;
  const column = g.createImageData(step, height);
  for (let y = 0; y < height; ++y) {
    const frequency = lowest * Math.pow(nyquist / lowest, 1 - y / height);
    const bin = Math.min(spectrumBins.length - 1, Math.round((frequency / nyquist) * spectrumBins.length));
    const [r, gr, b] = colour(spectrumBins[bin] / 255);
    for (let x = 0; x < step; ++x) {
      const at = (y * step + x) * 4;
      column.data[at] = r;
      column.data[at + 1] = gr;
      column.data[at + 2] = b;
      column.data[at + 3] = 255;
    }
  }
  g.putImageData(column, width - step, 0);
}

/** Dark blue through teal to warm yellow. */
function colour(v) {
  const stops = [[13, 15, 18], [30, 50, 110], [40, 150, 150], [170, 210, 110], [255, 220, 120]];
  const at = Math.min(stops.length - 1.001, v * (stops.length - 1));
  const i = Math.floor(at), f = at - i;
  return stops[i].map((c, k) => Math.round(c + (stops[i + 1][k] - c) * f));
}

function frame() {
  drawWaveform();
  drawSpectrum();
  requestAnimationFrame(frame);
}

//==============================================================================
// Start

function wireUp() {
  $('play').addEventListener('click', togglePlay);
  $('compare').addEventListener('click', toggleCompare);
  $('match').addEventListener('change', () => setMonitorGains());
  $('loop').addEventListener('change', () => state.node && state.node.port.postMessage({ type: 'loop', loop: $('loop').checked }));
  $('download').addEventListener('click', download);
  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    if (file) openFile(file);
    $('file').value = '';
  });

  const drop = $('drop');
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) drop.classList.remove('over');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const file = event.dataTransfer.files[0];
    if (file) openFile(file);
  });

  window.addEventListener('resize', () => state.source && drawWaveformPeaks());

  const wave = $('wave');
  const seek = (position) => {
    if (!state.source) return;
    state.position = Math.max(0, Math.min(state.source.length, Math.round(position)));
    state.node.port.postMessage({ type: 'seek', position: state.position });
  };
  wave.addEventListener('click', (event) => {
    const box = wave.getBoundingClientRect();
    seek(((event.clientX - box.left) / box.width) * state.source.length);
  });
  wave.addEventListener('keydown', (event) => {
    const second = state.source ? state.source.sampleRate : 0;
    if (event.key === 'ArrowLeft') seek(state.position - second);
    else if (event.key === 'ArrowRight') seek(state.position + second);
    else if (event.key === 'Home') seek(0);
    else return;
    event.preventDefault();
  });
}

async function start() {
  const [wasm, presetText, sound] = await Promise.all([
    fetch('kelm.wasm').then((r) => r.arrayBuffer()),
    fetch('presets.csv').then((r) => r.text()),
    fetch('sound.wav').then((r) => r.arrayBuffer()),
  ]);
  state.wasm = wasm;
  state.module = await WebAssembly.compile(wasm);
  state.engine = new Engine(state.module);
  state.presets = parsePresets(presetText, state.engine.parameters.map((p) => p.id));
  state.worker = new Worker('render-worker.js', { type: 'module' });
  state.worker.onmessage = (event) => fromWorker(event.data);
  state.worker.postMessage({ type: 'engine', module: state.module });

  buildControls();
  wireUp();
  requestAnimationFrame(frame);
  await useSource({ name: 'the built-in plucks', ...parseWav(sound) });

  // The built-in sound starts at once where the browser lets a page play by itself.
  if (state.context.state !== 'running') {
    await Promise.race([state.context.resume(), new Promise((resolve) => setTimeout(resolve, 200))]);
  }
  if (state.context.state === 'running') setPlaying(true);
  else $('autoplay-note').hidden = false;
  page.readyAt = performance.now();
  document.body.dataset.ready = 'true';
}

start().catch((error) => {
  showMessage(`The page could not start: ${error.message || error}`);
  console.error(error);
});
