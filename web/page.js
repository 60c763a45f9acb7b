// The page around the show: the start button (browsers allow sound only after
// a click), the canvas scaled to fill the window with black bars, full screen
// on a double click (and as the show asks, on Alt+Enter), message boxes as
// text, and the end of the show.
// The query string is the command line: ?window&width=1024&height=768 gives
// --window --width=1024 --height=768 (and ?desktop, ?vsync, ... the other options).
'use strict';

(function() {
  var stage = document.getElementById('stage');
  var canvas = document.getElementById('canvas');
  var play = document.getElementById('play');
  var start = document.getElementById('start');
  var ended = document.getElementById('ended');
  var messages = document.getElementById('messages');
  var ready = false;
  var started = false;

  function commandLine() {
    var args = [];
    new URLSearchParams(location.search).forEach(function(value, name) {
      args.push(value === '' ? '--' + name : '--' + name + '=' + value);
    });
    return args;
  }

  // The whole frame as large as the window allows, its aspect kept.
  function fit() {
    var scale = Math.min(stage.clientWidth / canvas.width, stage.clientHeight / canvas.height);
    canvas.style.width = Math.floor(canvas.width * scale) + 'px';
    canvas.style.height = Math.floor(canvas.height * scale) + 'px';
  }

  function setFullScreen(on) {
    if (!on && document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    } else if (on && !document.fullscreenElement && stage.requestFullscreen) {
      stage.requestFullscreen().catch(function() {});
    }
  }

  function toggleFullScreen() { setFullScreen(!document.fullscreenElement); }

  // In full screen the browser takes Escape for leaving it; locked, it comes
  // to the show, which ends on it as it does outside (holding it still
  // leaves full screen).
  function fullScreenChanged() {
    fit();
    if (!navigator.keyboard) return;
    if (document.fullscreenElement) {
      navigator.keyboard.lock(['Escape']).catch(function() {});
    } else {
      navigator.keyboard.unlock();
    }
  }

  function showMessage(caption, text) {
    var box = document.createElement('div');
    box.className = 'message';
    var title = document.createElement('b');
    title.textContent = caption;
    var body = document.createElement('pre');
    body.textContent = text;
    box.appendChild(title);
    box.appendChild(body);
    messages.appendChild(box);
  }

  // The program's end: its own (status), or an error that stopped it.
  function finish(text) {
    if (!ended.hidden) return;
    document.getElementById('ended-text').textContent = text;
    ended.hidden = false;
    if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
  }

  function begin() {
    if (started || !ready) return;
    started = true;
    start.hidden = true;
    // Made while the click is handled, so that the browser lets it sound.
    try {
      var Context = window.AudioContext || window.webkitAudioContext;
      Module.audioContext = new Context();
      Module.audioContext.resume();
    } catch (e) {
      console.warn('No Web Audio: ' + e);
    }
    Module.startShow(Module.arguments);
  }

  window.Module = {
    canvas: canvas,
    arguments: commandLine(),
    print: function(text) { console.log(text); },
    printErr: function(text) { console.warn(text); },
    setStatus: function(text) {
      var progress = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (progress && !ready) {
        play.textContent = 'Loading ' + Math.floor(100 * progress[1] / progress[2]) + '%';
      }
    },
    onRuntimeInitialized: function() {
      ready = true;
      play.disabled = false;
      play.textContent = 'Play';
      play.focus();
    },
    onContextCreated: function() { fit(); },
    onShowCanvas: function(visible, fullScreen) {
      canvas.style.visibility = visible ? 'visible' : 'hidden';
      if (visible) {
        fit();
        canvas.focus();
        if (fullScreen && !document.fullscreenElement && stage.requestFullscreen) {
          stage.requestFullscreen().catch(function() {});
        }
      }
    },
    // The show's own toggle (Alt+Enter), as a double click.
    setFullScreen: setFullScreen,
    showMessage: showMessage,
    onExit: function(status) {
      Module.exitStatus = status;
      finish(status === 0 ? 'The show is over' : 'The show stopped (status ' + status + ')');
    },
    onAbort: function(what) {
      showMessage('Error', String(what));
      finish('The show stopped');
    },
  };

  // Without WebGL, say, the show's first drawing fails after its message.
  window.addEventListener('error', function() {
    if (started) finish('The show stopped');
  });

  play.addEventListener('click', begin);
  document.getElementById('again').addEventListener('click', function() { location.reload(); });
  stage.addEventListener('dblclick', toggleFullScreen);
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fullScreenChanged);
  fit();
})();
