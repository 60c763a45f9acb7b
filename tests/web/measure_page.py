#!/usr/bin/env python3
"""Measures the page in headless Chromium (software GL) and prints:

- its weight: every file the browser loads, as built and as served (gzip);
- the time from the Play click to the music and scene clock starting, and to
  the first frame of the show being presented;
- per row of the timetable, how fast the test build draws frames back to back
  (each waited for), next to the capture tool's native figure;
- per row, the frames the shipped page presents while the show plays.

A measurement run, not a test: nothing is asserted. Run it after building:

    tests/web/measure_page.py [--page-dir build/emscripten/page] [--show-dir build/show] [--seconds 106]
"""

import argparse
import gzip
import json
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "web"))

import serve  # noqa: E402
from browser import Browser  # noqa: E402

PAGE_FILES = ["index.html", "page.js", "show.data.js", "morvendel8.js", "morvendel8.wasm", "show.data"]

# Present times (each present asks for one animation frame) and the click.
RECORDER = """
window.presentTimes = [];
const askForFrame = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = f => { presentTimes.push(performance.now()); return askForFrame(f); };
document.getElementById('play').addEventListener('click', () => { window.clickTime = performance.now(); }, true);
"""


def weight(page_dir):
    rows = []
    for name in PAGE_FILES:
        path = os.path.join(page_dir, name)
        with open(path, "rb") as file:
            raw = file.read()
        packed = path + ".gz"
        served = os.path.getsize(packed) if os.path.isfile(packed) else len(gzip.compress(raw, 9))
        rows.append((name, len(raw), served))
    return rows


def native_rows(show_dir):
    text = subprocess.run([os.path.join(show_dir, "morvendel8-capture"), "--bench", "--json"], cwd=show_dir,
                          capture_output=True, text=True, check=True, timeout=600).stdout
    return json.loads(text)["rows"]


def drawing_speed(base, rows):
    """Frames a second the test build draws each row at, one after another."""
    result = {}
    with Browser() as browser:
        browser.navigate(base + "test.html?test=frames")
        browser.wait_for("!document.getElementById('play').disabled", 120)
        browser.evaluate("document.getElementById('play').click()")
        browser.wait_for("Module.test.framesReady", 120)
        for row in rows:
            frames, ms = browser.evaluate(f"""(() => {{
                let frames = 0;
                const start = performance.now();
                for (let k = Math.ceil({row['from_ms']} * 60 / 1000); ; k++) {{
                  const clock = Math.floor((k * 2000 + 60) / 120);
                  if (clock >= {row['to_ms']} || frames >= 120 || performance.now() - start > 3000) break;
                  if (Module._morvendel_draw_frame_at(clock, 60) !== 1) continue;
                  Module._morvendel_finish();
                  frames++;
                }}
                return [frames, performance.now() - start];
            }})()""", timeout=120)
            result[row["row"]] = 1000.0 * frames / ms if ms > 0 else 0.0
    return result


def play_show(base, seconds):
    """Start-up times and present times (scene clock, ms) of the shipped page."""
    with Browser() as browser:
        browser.navigate(base + "index.html?window")
        browser.wait_for("!document.getElementById('play').disabled", 120)
        browser.evaluate(RECORDER)
        x, y = browser.evaluate("(() => { const r = document.getElementById('play').getBoundingClientRect();"
                                " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        browser.click(x, y)
        browser.wait_for("Module.music && Module.music.stream() && Module.music.stream().playing", 120)
        start = browser.evaluate("Module.music.stream().playCalledAt")
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and browser.evaluate("Module.exitStatus === undefined"):
            time.sleep(1.0)
        click, presents, ended = browser.evaluate("[clickTime, presentTimes, Module.exitStatus !== undefined]")
    first_show_frame = next(t for t in presents if t > start)
    return {
        "click_to_music_s": (start - click) / 1000.0,
        "click_to_first_show_frame_s": (first_show_frame - click) / 1000.0,
        "scene_presents_ms": [t - start for t in presents if t > start],
        "show_ended": ended,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page-dir", default=os.path.join("build", "emscripten", "page"))
    parser.add_argument("--show-dir", default=os.path.join("build", "show"))
    parser.add_argument("--seconds", type=float, default=106.0, help="how long to let the show play")
    options = parser.parse_args()
    options.page_dir = os.path.abspath(options.page_dir)
    options.show_dir = os.path.abspath(options.show_dir)

    server = serve.make_server(options.page_dir, port=0)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"

    files = weight(options.page_dir)
    print("Page weight:")
    for name, raw, served in files:
        print(f"  {name:18s} {raw / 1e6:7.2f} MB built, {served / 1e6:6.2f} MB served")
    print(f"  {'total':18s} {sum(r for _, r, _ in files) / 1e6:7.2f} MB built, "
          f"{sum(s for _, _, s in files) / 1e6:6.2f} MB served")

    rows = native_rows(options.show_dir)
    speed = drawing_speed(base, rows)
    show = play_show(base, options.seconds)
    print(f"Play click to music and scene clock: {show['click_to_music_s']:.2f} s; "
          f"to the first show frame: {show['click_to_first_show_frame_s']:.2f} s")

    presents = show["scene_presents_ms"]
    played = presents[-1] if presents else 0.0
    print("Frames per second by row (headless Chromium, SwiftShader):")
    print("  row  window (s)      draws             drawn back to back   presented   native (capture --bench)")
    for row in rows:
        start, end = row["from_ms"], row["to_ms"]
        shown = "-"
        if end <= played or show["show_ended"]:
            count = sum(1 for t in presents if start <= t < end)
            shown = f"{1000.0 * count / (end - start):8.1f}"
        print(f"  {row['row']:3d}  {start / 1000:5.1f}-{end / 1000:5.1f}  {row['draws']:16s}  "
              f"{speed[row['row']]:8.1f}             {shown:>8s}    {row['fps']:8.1f}")
    server.shutdown()


if __name__ == "__main__":
    main()
