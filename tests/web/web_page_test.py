#!/usr/bin/env python3
"""The browser page in Debian's headless Chromium, served from build-web on a free port
of 127.0.0.1, driven through its own controls and file input.

    web_page_test.py --page build-web --render vorra-kelm-render GROUP
    web_page_test.py --page build-web --screenshots docs

GROUPs: load (no console error, load time, weight, nothing fetched from elsewhere),
keyboard (every control by Tab, arrows and space, focus drawn), render (the download's
bytes against the renderer's, a table of files and settings), worklet (the real-time
output against the renderer's in 128-sample blocks), bad-file (a message, no
exception), loudness (dry and processed heard at the same level), speed (the offline
render's speed, printed), click-to-play (a browser that waits for a click to play), zip
(the packed page, unpacked, plays; its notices)."""
import argparse
import base64
import functools
import http.server
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

SOUND = "sound.wav"  # the built-in sound, outside the page's weight
WEIGHT_LIMIT = 1_000_000
LOAD_LIMIT_SECONDS = 1.0
EVERY_STAGE = {"size": 0.8, "gravity": 0.9, "damping": 0.3, "shimmer": 0.7, "scatter": 0.6,
               "chop": 0.5, "drift": 1, "mix": 0.8}
FREEZE = {"size": 0.6, "gravity": 0.85, "shimmer": 0.3, "freeze": 1}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


#==============================================================================
# Files

def test_signal(rate, seconds, channels, seed):
    """Plucked-like bursts over a soft chord, different in each channel, full scale
    peaks included so that every integer width meets its extremes."""
    rng = random.Random(seed)
    frames = int(rate * seconds)
    out = []
    for c in range(channels):
        samples = []
        for n in range(frames):
            t = n / rate
            chord = 0.25 * math.sin(2 * math.pi * (220 + 3 * c) * t) + 0.15 * math.sin(2 * math.pi * 330 * t)
            burst = (rng.random() * 2 - 1) * math.exp(-((t * 4) % 1) * 12) * 0.5
            samples.append(max(-1.0, min(1.0, chord * math.exp(-t) + burst)))
        samples[frames // 3] = 1.0
        samples[frames // 2] = -1.0
        out.append(samples)
    return out


def write_wav(path, rate, channels, encoding, extensible=False):
    """encoding: float32, int8 (unsigned), int16, int24 or int32. Extensible: the format
    as WAVE_FORMAT_EXTENSIBLE, after a note chunk of odd length and its pad byte."""
    bits = {"float32": 32, "int8": 8, "int16": 16, "int24": 24, "int32": 32}[encoding]
    frames = b""
    columns = list(zip(*channels))
    scale = 2 ** (bits - 1)
    parts = []
    for frame in columns:
        for v in frame:
            if encoding == "float32":
                parts.append(struct.pack("<f", v))
                continue
            code = max(-scale, min(scale - 1, round(v * scale)))
            if bits == 8:
                parts.append(struct.pack("<B", code + 128))
            elif bits == 16:
                parts.append(struct.pack("<h", code))
            elif bits == 24:
                parts.append(struct.pack("<i", code)[:3])
            else:
                parts.append(struct.pack("<i", code))
    frames = b"".join(parts)
    n = len(channels)
    code = 3 if encoding == "float32" else 1
    fmt = struct.pack("<HHIIHH", 0xFFFE if extensible else code, n, rate, rate * n * bits // 8, n * bits // 8, bits)
    chunks = b""
    if extensible:
        fmt += struct.pack("<HHI", 22, bits, 3 if n == 2 else 4) + struct.pack("<H", code) \
            + b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
        chunks = b"note" + struct.pack("<I", 5) + b"kelm\0" + b"\0"
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + chunks + b"data" + struct.pack("<I", len(frames)) + frames
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def stereo_float_file(folder, name, rate, seconds, seed):
    path = os.path.join(folder, name)
    write_wav(path, rate, test_signal(rate, seconds, 2, seed), "float32")
    return path


def render_natively(renderer, source, output, values=None, preset=None, extra=()):
    command = [renderer, "--quiet"]
    if preset:
        command += ["--preset", preset]
    for name, value in (values or {}).items():
        command += [f"--{name}", str(value)]
    subprocess.run(command + list(extra) + [source, output], check=True)
    with open(output, "rb") as f:
        return f.read()


#==============================================================================
# The browser and the page

def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def open_browser(scratch, autoplay=True, width=1000, height=1500):
    """Chromium with its profile, its temporary files and its downloads in scratch."""
    downloads = os.path.join(scratch, "downloads")
    os.makedirs(downloads, exist_ok=True)
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--user-data-dir={os.path.join(scratch, 'profile')}",
                     f"--window-size={width},{height}", "--hide-scrollbars"]:
        options.add_argument(argument)
    if autoplay:
        options.add_argument("--autoplay-policy=no-user-gesture-required")
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service("/usr/bin/chromedriver", env={**os.environ, "TMPDIR": scratch})
    driver = webdriver.Chrome(service=service, options=options)
    driver.downloads = downloads
    return driver


def open_page(driver, url):
    driver.get(url)
    WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    wait_for_render(driver)


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


def page_errors(driver):
    return driver.execute_script("return window.kelmPage.errors")


def check_no_errors(driver):
    """Nothing in the browser's log at error level, and no uncaught exception."""
    check(not console_errors(driver), f"console errors: {console_errors(driver)}")
    check(not page_errors(driver), f"uncaught: {page_errors(driver)}")


def wait_for_render(driver):
    """The page's render of the file and settings in force."""
    return driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        window.kelmPage.currentRender().then((r) => done({frames: r.frames, seconds: r.seconds}));""")


def hand_file(driver, path):
    driver.find_element(By.ID, "file").send_keys(path)
    name = os.path.basename(path)
    WebDriverWait(driver, 20).until(
        lambda d: d.find_element(By.ID, "source-name").text == name or d.find_element(By.ID, "message").is_displayed())


def set_controls(driver, values):
    """Moves each control as a person would leave it: the slider at the value, or the
    Freeze box ticked."""
    for name, value in values.items():
        element = driver.find_element(By.ID, f"p-{name}")
        if name == "freeze":
            if element.is_selected() != (value > 0.5):
                element.click()
        else:
            driver.execute_script("""
                arguments[0].value = arguments[1];
                arguments[0].dispatchEvent(new Event('input', {bubbles: true}));""", element, str(value))


def choose_preset(driver, name):
    Select(driver.find_element(By.ID, "preset")).select_by_value(name)


def download(driver):
    """Clicks Download and returns the bytes of the file the browser saves."""
    driver.execute_script("window.kelmPage.lastDownload = null")
    driver.find_element(By.ID, "download").click()
    WebDriverWait(driver, 60).until(lambda d: d.execute_script("return window.kelmPage.lastDownload !== null"))
    path = os.path.join(driver.downloads, driver.execute_script("return window.kelmPage.lastDownload.name"))
    WebDriverWait(driver, 60).until(lambda d: os.path.exists(path) and not os.path.exists(path + ".crdownload"))
    with open(path, "rb") as f:
        content = f.read()
    os.remove(path)
    return content


def first_difference(a, b):
    for i in range(min(len(a), len(b))):
        if a[i] != b[i]:
            return i
    return min(len(a), len(b))


#==============================================================================
# Groups

def group_load(driver, url, folder, args):
    started = time.monotonic()
    open_page(driver, url)
    timing = driver.execute_script("""
        const n = performance.getEntriesByType('navigation')[0];
        return {ready: window.kelmPage.readyAt, resources: performance.getEntriesByType('resource').map(
            (r) => ({name: r.name, size: r.encodedBodySize})), document: n.encodedBodySize};""")
    weight = timing["document"] + sum(r["size"] for r in timing["resources"] if not r["name"].endswith("/" + SOUND))
    outside = [r["name"] for r in timing["resources"] if not r["name"].startswith(url)]
    print(f"page: {weight} bytes besides the built-in sound, ready {timing['ready'] / 1000:.3f} s after navigation "
          f"({time.monotonic() - started:.2f} s with the driver), files: "
          + ", ".join(os.path.basename(r["name"]) for r in timing["resources"]))
    check(weight < WEIGHT_LIMIT, f"the page weighs {weight} bytes besides the built-in sound")
    check(timing["ready"] / 1000 < LOAD_LIMIT_SECONDS, f"the page was ready after {timing['ready'] / 1000:.3f} s")
    check(not outside, f"the page fetched from elsewhere: {outside}")
    served = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder)
                 if f.endswith((".html", ".js", ".css", ".wasm", ".csv")))
    check(served < WEIGHT_LIMIT, f"the page's files weigh {served} bytes")
    check(driver.find_element(By.ID, "play").get_attribute("aria-pressed") == "true", "the built-in sound did not start")
    time.sleep(1.0)
    position = driver.execute_script("return window.kelmPage.state.position")
    check(position > 0, "the play position did not move")

    with tempfile.TemporaryDirectory() as scratch:
        # A file dropped on the page plays at its own rate.
        path = os.path.join(scratch, "dropped.wav")
        write_wav(path, 8000, test_signal(8000, 0.5, 1, 3), "int16")
        with open(path, "rb") as f:
            content = base64.b64encode(f.read()).decode()
        driver.execute_script("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const files = new DataTransfer();
            files.items.add(new File([bytes], 'dropped.wav', {type: 'audio/wav'}));
            document.getElementById('drop').dispatchEvent(
                new DragEvent('drop', {dataTransfer: files, bubbles: true, cancelable: true}));""", content)
        WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, "source-name").text == "dropped.wav")
        rate = driver.execute_script("return window.kelmPage.state.context.sampleRate")
        check(rate == 8000, f"the dropped 8 kHz file plays at {rate} Hz")

        # Another format, through the browser's own decoder.
        flac = os.path.join(scratch, "other.flac")
        subprocess.run(["sox", path, flac], check=True)
        hand_file(driver, flac)
        message = driver.find_element(By.ID, "message")
        check(driver.find_element(By.ID, "source-name").text == "other.flac" and not message.is_displayed(),
              f"a FLAC file did not open: {message.text!r}")
    check_no_errors(driver)


def group_zip(driver, url, folder, args):
    """The zip is the whole page: unpacked and served by itself it plays, and its notices
    carry the full text of what the engine links in."""
    zips = [f for f in os.listdir(folder) if f.startswith("vorra-kelm-web-") and f.endswith(".zip")]
    if not check(len(zips) == 1, f"not one zip of the page in {folder}: {zips}"):
        return
    with tempfile.TemporaryDirectory() as scratch:
        with zipfile.ZipFile(os.path.join(folder, zips[0])) as archive:
            archive.extractall(scratch)
        page = os.path.join(scratch, zips[0][:-len(".zip")])
        with open(os.path.join(page, "LICENSE.txt"), encoding="utf-8") as f:
            notices = f.read()
        with open("/usr/share/doc/emscripten/copyright", encoding="utf-8") as f:
            check(f.read().rstrip("\n") in notices, "the notices lack the text of Emscripten's copyright file")
        server, unpacked = serve(page)
        try:
            open_page(driver, unpacked)
            time.sleep(0.5)
            check(driver.execute_script("return window.kelmPage.state.position") > 0, "the unpacked page does not play")
            check_no_errors(driver)
        finally:
            server.shutdown()


def group_click_to_play(driver, url, folder, args):
    """In a browser that lets no page play by itself: the page says so, and Play starts it."""
    open_page(driver, url)
    note = driver.find_element(By.ID, "autoplay-note")
    check(note.is_displayed(), "no word that Play starts the sound")
    check(driver.find_element(By.ID, "play").get_attribute("aria-pressed") == "false", "Play shows as pressed")
    driver.find_element(By.ID, "play").click()
    time.sleep(0.5)
    check(driver.execute_script("return window.kelmPage.state.position") > 0, "Play did not start the sound")
    check(not note.is_displayed(), "the note stays after Play")
    check_no_errors(driver)


def group_keyboard(driver, url, folder, args):
    open_page(driver, url)
    body = driver.find_element(By.TAG_NAME, "body")
    body.click()
    reached = []
    outlines = {}
    for _ in range(40):
        ActionChains(driver).send_keys(Keys.TAB).perform()  # to the page: a file input takes keys as a path
        element = driver.switch_to.active_element
        key = element.get_attribute("id") or element.tag_name
        if key in reached:
            break
        reached.append(key)
        # The file input is hidden behind its label, which shows the focus instead.
        outlines[key] = driver.execute_script("""
            const shown = arguments[0].id === 'file' ? document.querySelector('label[for=file]') : arguments[0];
            const s = getComputedStyle(shown);
            return arguments[0].matches(':focus-visible') && s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) >= 2
                && shown.getBoundingClientRect().width > 8;""",
            element)
    wanted = ["file", "play", "loop", "compare", "match", "wave", "preset", "download"] + \
             [f"p-{name}" for name in ["size", "gravity", "damping", "shimmer", "scatter", "chop", "drift", "mix", "freeze"]]
    print("Tab reaches, in order: " + ", ".join(reached), flush=True)
    check(all(w in reached for w in wanted), f"not reached by Tab: {[w for w in wanted if w not in reached]} (reached {reached})")
    check(all(outlines.get(w) for w in wanted), f"focus not drawn on: {[w for w in wanted if not outlines.get(w)]}")

    size = driver.find_element(By.ID, "p-size")
    before = float(size.get_attribute("value"))
    size.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    after = float(size.get_attribute("value"))
    text = driver.find_element(By.ID, "t-size").text
    check(abs(after - before - 0.02) < 1e-9, f"two right arrows moved Size from {before} to {after}")
    check(text == driver.execute_script("return window.kelmPage.state.engine.valueText(0, arguments[0])", after),
          f"Size shows {text!r} at {after}")
    freeze = driver.find_element(By.ID, "p-freeze")
    freeze.send_keys(Keys.SPACE)
    check(driver.find_element(By.ID, "t-freeze").text == "1.0000000", "Space did not turn Freeze on")
    compare = driver.find_element(By.ID, "compare")
    compare.send_keys(Keys.SPACE)
    check(driver.find_element(By.ID, "hearing").text == "dry", "Space on the switch did not change to dry")
    check_no_errors(driver)


def group_render(driver, url, folder, args):
    open_page(driver, url)
    cases = [
        # name, rate, encoding, channels, controls, preset, extensible
        ("44.1 kHz float, defaults", 44100, "float32", 2, {}, None, False),
        ("48 kHz 24-bit, every stage on", 48000, "int24", 2, EVERY_STAGE, None, False),
        ("96 kHz float, every stage on", 96000, "float32", 2, EVERY_STAGE, None, False),
        ("48 kHz float, freeze on", 48000, "float32", 2, FREEZE, None, False),
        ("44.1 kHz 16-bit, a preset chosen", 44100, "int16", 2, {}, "Pulse Cloud", False),
        ("44.1 kHz 16-bit mono, every stage on", 44100, "int16", 1, EVERY_STAGE, None, False),
        ("22.05 kHz 8-bit mono, defaults", 22050, "int8", 1, {}, None, False),
        ("48 kHz 32-bit integer, a preset chosen", 48000, "int32", 2, {}, "Shimmer Rise", False),
        ("88.2 kHz 24-bit extensible, every stage on", 88200, "int24", 2, EVERY_STAGE, None, True),
    ]
    with tempfile.TemporaryDirectory() as scratch:
        for index, (name, rate, encoding, channels, values, preset, extensible) in enumerate(cases):
            source = os.path.join(scratch, f"case{index}-{rate}-{encoding}-{channels}.wav")
            write_wav(source, rate, test_signal(rate, 0.7, channels, index), encoding, extensible)
            expected = render_natively(args.render, source, os.path.join(scratch, f"case{index}-out.wav"), values, preset)

            choose_preset(driver, preset or "")
            hand_file(driver, source)
            set_controls(driver, values)
            got = download(driver)
            same = got == expected
            print(f"{name}: {len(got)} bytes, {'same' if same else 'DIFFERENT'}", flush=True)
            check(same, f"{name}: the download differs from the renderer's file: {len(got)} bytes against "
                        f"{len(expected)}, first difference at byte {first_difference(got, expected)}")
    check_no_errors(driver)


def group_worklet(driver, url, folder, args):
    open_page(driver, url)
    rate, seconds = 48000, 3.0
    with tempfile.TemporaryDirectory() as scratch:
        source = stereo_float_file(scratch, "worklet.wav", rate, seconds, 99)
        expected = render_natively(args.render, source, os.path.join(scratch, "worklet-out.wav"), EVERY_STAGE,
                                   extra=["--no-settle", "--block", "128", "--tail", "0"])
        hand_file(driver, source)
        set_controls(driver, EVERY_STAGE)
        blocks = int(rate * seconds) // 128
        # The browser counts the times its output ran dry while the page drew and played.
        underruns = "const s = window.kelmPage.state.context.playbackStats; return [s.underrunEvents, s.underrunDuration];"
        underrunsBefore = driver.execute_script(underruns)
        started = time.monotonic()
        captured = driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            window.kelmPage.captureBlocks(arguments[0]).then((m) => {
                const frames = new Float32Array(m.left.length * 128 * 2);
                m.left.forEach((block, b) => block.forEach((v, i) => {
                    frames[(b * 128 + i) * 2] = v;
                    frames[(b * 128 + i) * 2 + 1] = m.right[b][i];
                }));
                const bytes = new Uint8Array(frames.buffer);
                let text = '';
                for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
                done({rate: window.kelmPage.state.context.sampleRate, data: btoa(text)});
            });""", blocks)
        took = time.monotonic() - started
        underrunsAfter = driver.execute_script(underruns)
        got = base64.b64decode(captured["data"])
        want = expected[94:94 + len(got)]
        print(f"worklet: {blocks} blocks of 128 at {captured['rate']} Hz captured in {took:.2f} s; "
              f"output underruns {underrunsBefore} before, {underrunsAfter} after (events, seconds)", flush=True)
        check(underrunsAfter[0] == underrunsBefore[0], f"the output ran dry while the worklet played: {underrunsAfter}")
        check(captured["rate"] == rate, f"the audio ran at {captured['rate']} Hz, not the file's {rate}")
        check(took > seconds * 0.8, f"the {seconds} s of blocks came in {took:.2f} s: not in real time")
        check(len(got) == len(want) and got == want,
              f"the worklet's output differs from the renderer's at byte {first_difference(got, want)} of {len(want)}")
    check_no_errors(driver)


def group_bad_file(driver, url, folder, args):
    open_page(driver, url)
    with tempfile.TemporaryDirectory() as scratch:
        cases = {
            "not-audio.ogg": b"This is a note, not a sound.\n" * 20,
            "adpcm.wav": b"RIFF" + struct.pack("<I", 4 + 24 + 12) + b"WAVE" + b"fmt " + struct.pack("<IHHIIHH", 16, 2, 2, 44100, 44100, 2048, 4)
                         + b"data" + struct.pack("<I", 4) + b"\0\0\0\0",
            "2-khz.wav": b"RIFF" + struct.pack("<I", 4 + 24 + 12) + b"WAVE" + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 2000, 4000, 2, 16)
                         + b"data" + struct.pack("<I", 4) + b"\0\0\0\0",
            "cut.wav": b"RIFF" + struct.pack("<I", 4 + 24 + 108) + b"WAVE" + b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 44100, 176400, 4, 16)
                       + b"data" + struct.pack("<I", 4000) + b"\0" * 100,
        }
        for name, content in cases.items():
            path = os.path.join(scratch, name)
            with open(path, "wb") as f:
                f.write(content)
            hand_file(driver, path)
            message = driver.find_element(By.ID, "message")
            print(f"{name}: {message.text}", flush=True)
            check(message.is_displayed() and name in message.text, f"{name}: no message naming the file ({message.text!r})")
            check(driver.find_element(By.ID, "source-name").text == "the built-in plucks",
                  f"{name}: the sound before it was replaced")
    check_no_errors(driver)


def group_loudness(driver, url, folder, args):
    """What leaves the page, measured per channel after the monitor's gains: processed
    and dry heard within 1 dB of each other with Same loudness on, and as far apart as
    the render measured without it."""
    open_page(driver, url)
    with tempfile.TemporaryDirectory() as scratch:
        # Steady noise, so that a second of it is as loud as the whole.
        rng = random.Random(5)
        noise = [[(rng.random() * 2 - 1) * 0.3 for _ in range(48000 * 3)] for _ in range(2)]
        path = os.path.join(scratch, "noise.wav")
        write_wav(path, 48000, noise, "float32")
        hand_file(driver, path)
    wait_for_render(driver)
    driver.execute_script("""
        const {context, dryGain, wetGain} = window.kelmPage.state;
        const split = context.createChannelSplitter(2);
        dryGain.connect(split);
        wetGain.connect(split);
        window.testMeters = [0, 1].map((c) => {
            const meter = context.createAnalyser();
            meter.fftSize = 2048;
            split.connect(meter, c);
            return meter;
        });""")
    measure = """
        const done = arguments[arguments.length - 1];
        const block = new Float32Array(2048);
        let squares = 0, count = 0;
        const timer = setInterval(() => {
            for (const meter of window.testMeters) {
                meter.getFloatTimeDomainData(block);
                for (const v of block) squares += v * v;
                count += block.length;
            }
        }, 40);
        setTimeout(() => { clearInterval(timer); done(10 * Math.log10(squares / count)); }, 1500);"""
    levels = driver.execute_script("return window.kelmPage.state.rms")
    rendered = 20 * math.log10(levels["wet"] / levels["dry"])
    heard = {}
    for match in (True, False):
        if driver.find_element(By.ID, "match").is_selected() != match:
            driver.find_element(By.ID, "match").click()
        time.sleep(1.5 if match else 0.3)  # the wash builds up first
        processed = driver.execute_async_script(measure)
        driver.find_element(By.ID, "compare").click()
        time.sleep(0.3)
        dry = driver.execute_async_script(measure)
        driver.find_element(By.ID, "compare").click()
        heard[match] = processed - dry
        print(f"same loudness {'on' if match else 'off'}: processed {processed:.2f} dB, dry {dry:.2f} dB", flush=True)
    check(abs(heard[True]) < 1.0, f"with Same loudness on, processed is {heard[True]:.2f} dB from dry")
    check(abs(heard[False] - rendered) < 1.0,
          f"with it off, processed is {heard[False]:.2f} dB from dry; the render measured {rendered:.2f} dB")
    check_no_errors(driver)


def group_speed(driver, url, folder, args):
    open_page(driver, url)
    rate, seconds = 48000, 30.0
    with tempfile.TemporaryDirectory() as scratch:
        hand_file(driver, stereo_float_file(scratch, "speed.wav", rate, seconds, 7))
        # Three renders as a listener makes them, mix nudged and back, while it plays.
        renders = []
        for mix in (EVERY_STAGE["mix"], EVERY_STAGE["mix"] - 0.01, EVERY_STAGE["mix"]):
            set_controls(driver, {**EVERY_STAGE, "mix": mix})
            renders.append(wait_for_render(driver))
    length = renders[0]["frames"] / rate
    speeds = ", ".join(f"{length / r['seconds']:.1f}" for r in renders)
    print(f"offline render in the browser while the page plays, every stage on, 48 kHz stereo: {length:.1f} s of "
          f"audio (30 s and the 10 s tail), three renders in a row: {speeds} x real time", flush=True)


def screenshots(folder_url, docs):
    """At rest, as a browser that waits for a click shows it, and playing a preset."""
    for name, autoplay in [("web-page-rest.png", False), ("web-page.png", True)]:
        with tempfile.TemporaryDirectory() as scratch:
            driver = open_browser(scratch, autoplay=autoplay, width=960, height=1600)
            try:
                open_page(driver, folder_url)
                if autoplay:
                    choose_preset(driver, "Octave Heaven")
                    driver.execute_script("document.activeElement.blur()")
                    time.sleep(5.5)
                else:
                    time.sleep(0.5)
                driver.save_screenshot(os.path.join(docs, name))
            finally:
                driver.quit()


GROUPS = {"load": group_load, "keyboard": group_keyboard, "render": group_render, "worklet": group_worklet,
          "bad-file": group_bad_file, "loudness": group_loudness, "speed": group_speed,
          "click-to-play": group_click_to_play, "zip": group_zip}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", required=True, help="the built page's folder")
    parser.add_argument("--render", help="the vorra-kelm-render program")
    parser.add_argument("--screenshots", help="write the README's pictures into this folder")
    parser.add_argument("groups", nargs="*", help=", ".join(GROUPS))
    args = parser.parse_args()
    for name in args.groups:
        if name not in GROUPS:
            parser.error(f"no group {name!r}; the groups are {', '.join(GROUPS)}")
    folder = os.path.abspath(args.page)
    if not os.path.exists(os.path.join(folder, "kelm.wasm")):
        sys.exit(f"no built page in {folder}: run scripts/web-build.sh")
    server, url = serve(folder)
    try:
        if args.screenshots:
            screenshots(url, os.path.abspath(args.screenshots))
        for name in args.groups:
            with tempfile.TemporaryDirectory() as scratch:
                driver = open_browser(scratch, autoplay=name != "click-to-play")
                try:
                    GROUPS[name](driver, url, folder, args)
                except TimeoutException as error:
                    check(False, f"{name}: timed out ({error.msg}); console: {console_errors(driver)}; "
                                 f"message: {driver.find_element(By.ID, 'message').text!r}")
                finally:
                    driver.quit()
    finally:
        server.shutdown()
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
