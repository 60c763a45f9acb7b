#!/usr/bin/env python3
"""The page in headless Chromium, against the Linux build.

Frames and loading screens are drawn by the page's test build (test.html, with
assertions and a present that does not wait for the display) and compared with
the capture tool's pictures at the same clocks and size. The music, Escape,
the page's layout and its failure messages are checked on the running show.

Run one case as CTest does: page_test.py Class.test_name; page_test.py --list
names every case, one a line, and is how CTest finds them. The environment
names the built page (MORVENDEL_WEB_PAGE_DIR), the native show folder with
the capture tool (MORVENDEL_SHOW_DIR) and the shader precompiler
(MORVENDEL_PRECOMPILE_SHADERS)."""

import base64
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "web"))

import case_list  # noqa: E402
import serve  # noqa: E402
from browser import Browser  # noqa: E402

PAGE_DIR = os.environ.get("MORVENDEL_WEB_PAGE_DIR", "")
SHOW_DIR = os.environ.get("MORVENDEL_SHOW_DIR", "")
PRECOMPILE_SHADERS = os.environ.get("MORVENDEL_PRECOMPILE_SHADERS", "")
CAPTURE = os.path.join(SHOW_DIR, "morvendel8-capture")

MAX_RMSE = 0.03  # on a 0 to 1 scale
FPS = 60
WIDTH, HEIGHT = 800, 600
LOADING_SCREENS = 29
# Where a failed comparison leaves the page's frame: the test's working folder.
KEEP_DIR = os.getcwd()


def capture(arguments):
    """Runs the capture tool from the show folder; its standard output."""
    result = subprocess.run([CAPTURE] + arguments, cwd=SHOW_DIR, capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise RuntimeError(f"capture {' '.join(arguments)} failed: {result.stderr}")
    return result.stdout


def storyboard_clocks(folder):
    """(row, clock in ms) of every storyboard pick, as the capture tool chooses them."""
    text = capture([f"--storyboard={os.path.join(folder, 'storyboard.png')}", f"--fps={FPS}"])
    picks = [(int(row), round(float(seconds) * 1000))
             for row, seconds in re.findall(r"^\s*row\s+(\d+)\s+([\d.]+) s", text, re.MULTILINE)]
    if not picks:
        raise RuntimeError(f"no storyboard rows in: {text}")
    return picks


def reference_frame(folder, clock):
    """The capture tool's frame at `clock` (its replay: every earlier frame advanced)."""
    out = os.path.join(folder, f"frame-{clock}")
    capture([f"--out={out}", f"--from={clock}", f"--to={clock + 1}", f"--fps={FPS}",
             f"--width={WIDTH}", f"--height={HEIGHT}"])
    return os.path.join(out, "000000.png")


class PageSession:
    """The built page served on a free port (with `extra` folders mounted
    under /extra/), and one headless browser."""

    def __init__(self, extra=None, width=1024, height=768):
        if not os.path.isfile(os.path.join(PAGE_DIR, "test.html")):
            raise unittest.SkipTest(f"no built page in {PAGE_DIR!r}")
        self.server = serve.make_server(PAGE_DIR, port=0, mounts={"/extra/": extra} if extra else None)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}/"
        self.browser = Browser(width=width, height=height)

    def open(self, page, before_start=None):
        """Loads the page and waits until it may be started."""
        self.browser.navigate(self.base + page)
        self.browser.wait_for("document.getElementById('play') && !document.getElementById('play').disabled", 120)
        if before_start:
            self.browser.evaluate(before_start)

    def click_play(self):
        """Starts the show with a real click, which lets the browser play sound."""
        x, y = self.browser.evaluate(
            "(() => { const r = document.getElementById('play').getBoundingClientRect();"
            " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        self.browser.click(x, y)

    def messages(self):
        return self.browser.evaluate(
            "[...document.querySelectorAll('#messages .message')].map(m => [m.querySelector('b').textContent,"
            " m.querySelector('pre').textContent])")

    def close(self):
        self.browser.close()
        self.server.shutdown()
        self.server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def keep_frame(session, name, pixels_expression):
    """Saves the page's frame as NAME.png in the test's folder for a look."""
    url = session.browser.evaluate(
        f"(() => {{ const f = {pixels_expression}; return Module.test.toPng(f.pixels, f.width, f.height); }})()")
    path = os.path.join(KEEP_DIR, name + ".png")
    with open(path, "wb") as file:
        file.write(base64.b64decode(url.split(",", 1)[1]))
    return path


class ShowFrames(unittest.TestCase):
    def test_storyboard_frames_match_the_capture_tool(self):
        with tempfile.TemporaryDirectory() as folder:
            picks = storyboard_clocks(folder)
            self.assertEqual(len(picks), 15, "one storyboard frame per row of the timetable")
            references = os.path.join(folder, "references")
            os.mkdir(references)
            with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
                made = list(pool.map(lambda pick: reference_frame(folder, pick[1]), picks))
            for (row, clock), path in zip(picks, made):
                shutil.copy(path, os.path.join(references, f"{clock}.png"))

            with PageSession(extra=references) as session:
                session.open("test.html?test=frames")
                session.browser.evaluate("document.getElementById('play').click()")
                session.browser.wait_for("Module.test.framesReady", 120)
                for row, clock in picks:
                    with self.subTest(row=row, clock=clock):
                        drawn = session.browser.evaluate(f"Module._morvendel_draw_frame_at({clock}, {FPS})")
                        self.assertEqual(drawn, 1)
                        rmse = session.browser.evaluate(
                            f"(async () => {{ const f = Module.test.readFrame();"
                            f" return await Module.test.compare(f.pixels, f.width, f.height, '/extra/{clock}.png'); }})()",
                            timeout=60)
                        print(f"row {row:2d} at {clock:6d} ms: RMSE {rmse:.4f}", flush=True)
                        if rmse > MAX_RMSE:
                            kept = keep_frame(session, f"web-frame-{clock}", "Module.test.readFrame()")
                            self.fail(f"row {row} at {clock} ms differs from the capture tool's frame by "
                                      f"RMSE {rmse:.4f} (at most {MAX_RMSE}); the page's frame is in {kept}")


class LoadingScreen(unittest.TestCase):
    def test_shows_its_steps_as_the_capture_tool_does(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "loading")
            capture([f"--out={out}", "--with-loading", "--from=0", "--to=1", f"--fps={FPS}",
                     f"--width={WIDTH}", f"--height={HEIGHT}"])
            with PageSession(extra=out) as session:
                session.open("test.html?test=frames")
                session.browser.evaluate("document.getElementById('play').click()")
                session.browser.wait_for("Module.test.framesReady", 120)
                screens = session.browser.evaluate(
                    "Module.test.loadingScreens.map(s => [s.screen, s.step, s.expected])")
                self.assertEqual(screens, [[n, n, LOADING_SCREENS] for n in range(1, LOADING_SCREENS + 1)],
                                 "each screen presented once, its bar one step further")
                # Where the screens change from first to last: the progress bar.
                bar = session.browser.evaluate(
                    f"Module.test.difference('/extra/000000.png', '/extra/{LOADING_SCREENS - 1:06d}.png')")
                self.assertIsNotNone(bar, "the capture tool's loading screens show progress")
                for n in range(LOADING_SCREENS):
                    with self.subTest(screen=n + 1):
                        compare = (f"(async () => {{ const s = Module.test.loadingScreens[{n}];"
                                   f" return await Module.test.compare(s.pixels, s.width, s.height,"
                                   f" '/extra/{n:06d}.png', %s); }})()")
                        whole = session.browser.evaluate(compare % "null", timeout=60)
                        # The bar alone tells one step from the next.
                        in_bar = session.browser.evaluate(compare % json.dumps(bar), timeout=60)
                        print(f"loading screen {n + 1:2d}: RMSE {whole:.4f}, in the bar {in_bar:.4f}", flush=True)
                        if whole > MAX_RMSE or in_bar > MAX_RMSE:
                            kept = keep_frame(session, f"web-loading-{n + 1}", f"Module.test.loadingScreens[{n}]")
                            self.fail(f"loading screen {n + 1} differs from the capture tool's by RMSE {whole:.4f} "
                                      f"({in_bar:.4f} in the progress bar); the page's screen is in {kept}")


# The music as the page hears it, read in one go: the sound the analyser sees,
# the track position heard now (the context's output timestamp maps the
# render clock to performance.now()), and the scene clock at the same moment.
HEARD = """(() => {
  const m = Module.music, s = m.stream();
  const data = new Float32Array(m.analyser.fftSize);
  m.analyser.getFloatTimeDomainData(data);
  let sum = 0;
  for (const v of data) sum += v * v;
  const now = performance.now();
  const stamp = m.context.getOutputTimestamp();
  const heardContextTime = stamp.contextTime + (now - stamp.performanceTime) / 1000;
  const heard = s.offset + (heardContextTime - s.startedAt);
  return {rms: Math.sqrt(sum / data.length), heard: heard, scene: _morvendel_scene_clock() / 1000,
          duration: s.buffer.duration, rate: s.buffer.sampleRate,
          output: stamp.contextTime, outputAt: stamp.performanceTime / 1000};
})()"""


def track_frames_natively():
    """The track's length in 44.1 kHz frames as FFmpeg decodes it (gapless)."""
    track = os.path.join(SHOW_DIR, "data", "qorvin.mp3")
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg is None:
        return None
    pcm = subprocess.run([ffmpeg, "-v", "error", "-i", track, "-f", "s16le", "-ac", "2", "-ar", "44100", "-"],
                         capture_output=True, check=True, timeout=120).stdout
    return len(pcm) // 4


class Music(unittest.TestCase):
    def test_decodes_plays_and_keeps_to_the_scene_clock(self):
        with PageSession() as session:
            session.open("test.html?window")
            session.click_play()
            session.browser.wait_for("Module.music && Module.music.stream() && Module.music.stream().playing", 120)
            samples = []
            for _ in range(12):
                samples.append(session.browser.evaluate(HEARD))
                time.sleep(0.25)

            native = track_frames_natively()
            decoded = round(samples[0]["duration"] * 44100)
            if native is not None:
                self.assertLessEqual(abs(decoded - native), 1152,
                                     f"the browser decoded {decoded} frames, FFmpeg {native}: "
                                     "encoder delay or padding left in")
            self.assertGreater(max(s["rms"] for s in samples), 0.01, "the analyser hears the music")
            # The heard track time and the scene clock: started together, and
            # no further apart than the output's latency; they do not drift.
            # A loaded machine can starve the browser's audio output, whose
            # clock then falls behind the wall clock for good. The show does
            # not resync (the scene clock is the system tick), so such time is
            # lost for a user too, but it is the machine's, not the page's:
            # the output timestamps measure it and the offsets are corrected
            # by what was lost since the first sample.
            first = samples[0]
            lost = [(s["outputAt"] - first["outputAt"]) - (s["output"] - first["output"]) for s in samples]
            offsets = [s["heard"] - s["scene"] + loss for s, loss in zip(samples, lost)]
            print(f"decoded {decoded} frames (FFmpeg {native}); loudest {max(s['rms'] for s in samples):.3f} RMS; "
                  f"heard minus scene clock {min(offsets) * 1000:.1f} to {max(offsets) * 1000:.1f} ms; "
                  f"the audio output lost {lost[-1] * 1000:.1f} ms against the wall clock", flush=True)
            self.assertLess(max(abs(o) for o in offsets), 0.1, f"heard minus scene clock, s: {offsets}")
            self.assertLess(max(offsets) - min(offsets), 0.05, f"heard minus scene clock, s: {offsets}")


class Escape(unittest.TestCase):
    def test_ends_the_show(self):
        with PageSession() as session:
            session.open("index.html")  # the page as shipped, full screen as the show asks
            session.click_play()
            session.browser.wait_for("Module.music && Module.music.stream() && Module.music.stream().playing", 120)
            before = session.browser.evaluate("Module.presentedFrames")
            time.sleep(1.0)
            running = session.browser.evaluate("Module.presentedFrames")
            self.assertGreater(running, before, "the show presents frames")
            self.assertIsNone(session.browser.evaluate("Module.exitStatus === undefined ? null : Module.exitStatus"))

            session.browser.key("Escape", "Escape", 27)
            status = session.browser.wait_for("Module.exitStatus !== undefined && [Module.exitStatus]", 10)
            self.assertEqual(status, [0])
            stopped = session.browser.evaluate("Module.presentedFrames")
            time.sleep(0.5)
            self.assertEqual(session.browser.evaluate("Module.presentedFrames"), stopped, "no frames after the end")
            self.assertEqual(session.browser.evaluate("Module.music.context.state"), "closed", "the music stops")
            self.assertFalse(session.browser.evaluate("document.getElementById('ended').hidden"))


class Layout(unittest.TestCase):
    def test_fills_the_window_with_black_bars_and_goes_full_screen_on_a_double_click_and_alt_enter(self):
        with PageSession(width=1280, height=720) as session:
            session.open("index.html?window")
            session.click_play()
            session.browser.wait_for("Module.presentedFrames > 0 && getComputedStyle(canvas).visibility === 'visible'",
                                     120)
            box = session.browser.evaluate(
                "(() => { const r = canvas.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; })()")
            self.assertEqual(box, [160, 0, 960, 720], "the 4:3 frame as high as the window, bars at the sides")
            self.assertIsNone(session.browser.evaluate("document.fullscreenElement && document.fullscreenElement.id"))
            session.browser.click(640, 360, count=1)
            session.browser.click(640, 360, count=2)
            self.assertEqual(session.browser.wait_for("document.fullscreenElement && document.fullscreenElement.id", 10),
                             "stage")
            # Alt+Enter, the show's own key for it, leaves full screen and goes back.
            session.browser.key("Enter", "Enter", 13, modifiers=1)
            self.assertTrue(session.browser.wait_for("!document.fullscreenElement", 10))
            session.browser.key("Enter", "Enter", 13, modifiers=1)
            self.assertEqual(session.browser.wait_for("document.fullscreenElement && document.fullscreenElement.id", 10),
                             "stage")


class Favicon(unittest.TestCase):
    def test_is_the_forged_icon_and_no_request_fails(self):
        icons = os.environ.get("MORVENDEL_ICONS_DIR", "")
        forged = os.path.join(icons, "hicolor", "48x48", "apps", "morvendel8.png")
        if not os.path.isfile(forged):
            self.skipTest(f"no forged icon in {icons!r}")
        with PageSession() as session:
            session.browser.send("Network.enable")
            session.open("index.html")  # the page as shipped
            href = session.browser.evaluate(
                "(document.querySelector('link[rel~=icon]') || {}).href || null")
            self.assertIsNotNone(href, "the page links an icon")
            icon = session.browser.wait_for_event("Network.responseReceived", 30,
                                                  lambda p: p["response"]["url"] == href)
            response = icon["params"]["response"]
            self.assertEqual((response["status"], response["mimeType"]), (200, "image/png"), response["url"])
            session.browser.wait_for_event("Network.loadingFinished", 30,
                                           lambda p: p["requestId"] == icon["params"]["requestId"])
            body = session.browser.send("Network.getResponseBody", {"requestId": icon["params"]["requestId"]})
            with open(forged, "rb") as file:
                self.assertEqual(base64.b64decode(body["body"]) if body["base64Encoded"] else body["body"].encode(),
                                 file.read(), "the favicon is the forged icon")
            # What else the page asked for meanwhile, started and loaded.
            session.click_play()
            session.browser.wait_for("Module.presentedFrames > 0", 120)
            failed = [p["response"]["url"] for p in session.browser.events("Network.responseReceived")
                      if p["response"]["status"] >= 400]
            failed += [p.get("errorText") for p in session.browser.events("Network.loadingFailed")]
            self.assertEqual(failed, [], "requests that failed")
            errors = [text for level, text in session.browser.console if level == "error"]
            self.assertEqual(errors, [], "errors in the console")


BROKEN_SHADER = """// Morvendel 8: picture programs, with a mistake.
float4 psMain(float2 texCoord : TEXCOORD0) : COLOR
{
    return undeclaredPicture * 2;
}
float4 vsMain(float4 position : POSITION) : POSITION { return position; }
"""


class Failures(unittest.TestCase):
    """Each failure shows the message box the show would, as text on the page."""

    def run_case(self, before_start, extra=None):
        """The page's messages, and how the show stands: [exit status, presented frames, end text]."""
        with PageSession(extra=extra) as session:
            session.open("test.html?window", before_start)
            session.click_play()
            session.browser.wait_for("document.querySelectorAll('#messages .message').length > 0", 120)
            time.sleep(0.5)  # messages that follow the first, and the end if it comes
            return session.messages(), session.browser.evaluate(
                "[Module.exitStatus === undefined ? null : Module.exitStatus, Module.presentedFrames || 0,"
                " document.getElementById('ended').hidden ? null : document.getElementById('ended-text').textContent]")

    def test_window_music_and_shader_failures(self):
        # (case, script run before the start, first message, how the page ends: None while the show goes on)
        cases = [
            ("no WebGL", "HTMLCanvasElement.prototype.getContext = () => null;",
             ["GLWindow::GLWindow", "Unable to create HRC"], "The show stopped"),
            ("no audio output", "window.AudioContext = function() { throw new Error('no audio device'); };",
             ["BASS", "BASS error"], None),
            ("music the browser cannot decode",
             "AudioContext.prototype.decodeAudioData = function(bytes, ok, fail) {"
             " setTimeout(() => fail(new DOMException('cannot decode'))); };",
             ["BASS", "BASS error, file not found?"], None),
            ("shader source changed after the build",
             "FS.writeFile('/data/shader.cg', 'float4 psMain() : COLOR { return 1; }');",
             ["CG-Error", "The compile returned an error."], "The show stopped (status 1)"),
        ]
        for name, script, (caption, text), ending in cases:
            with self.subTest(name):
                messages, (_, _, end) = self.run_case(script)
                self.assertTrue(any(c == caption and t.startswith(text) for c, t in messages), messages)
                self.assertEqual(end, ending)

        with self.subTest("music failure: the show goes on without sound"):
            messages, (status, frames, _) = self.run_case(cases[2][1])
            self.assertEqual([t for c, t in messages if c == "BASS"],
                             ["BASS error, file not found?", "BASS error, can not play stream?"])
            self.assertIsNone(status)
            self.assertGreater(frames, LOADING_SCREENS)

    def test_shader_compile_error_shows_the_compiler_listing(self):
        if not os.path.isfile(PRECOMPILE_SHADERS):
            self.skipTest("no shader precompiler")
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "shader.cg")
            with open(source, "w") as file:
                file.write(BROKEN_SHADER)
            # The build's own step: a program that does not compile is kept as its error.
            subprocess.run([PRECOMPILE_SHADERS, source, source + ".gles", "psMain:fp", "vsMain:vp"], check=True,
                           capture_output=True, timeout=60)
            messages, (status, _, _) = self.run_case(
                "(async () => { for (const name of ['shader.cg', 'shader.cg.gles']) {"
                " const bytes = new Uint8Array(await (await fetch('/extra/' + name)).arrayBuffer());"
                " FS.writeFile('/data/' + name, bytes); } })()", extra=folder)
            reports = [t for c, t in messages if c == "CG-Error"]
            self.assertEqual(len(reports), 1, messages)
            self.assertTrue(reports[0].startswith("The compile returned an error.\n"), reports[0])
            self.assertIn("undeclaredPicture", reports[0], "the compiler's listing, as the Linux layer gives it")
            self.assertEqual(status, 1, "a shader error ends the show with status 1")


if __name__ == "__main__":
    case_list.main()
