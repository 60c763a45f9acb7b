// The browser back end's page side: the canvas and its WebGL context, handing
// the browser its turn after every presented frame, message boxes as text, and
// the music through Web Audio. The page (web/page.js) may offer hooks on Module:
// onShowCanvas(visible, fullScreen), showMessage(caption, text) and audioContext
// (made while handling the start click, when browsers allow sound). Tests read
// presentedFrames and music.

mergeInto(LibraryManager.library, {
  // Module.startShow(args) runs main. main suspends at its first presented
  // frame and the runtime would never hear of its return; waiting for it
  // here ends the program with main's status, as returning from main does
  // natively (the atexit handlers run and Module.onExit hears the status).
  $MorvendelProgram__deps: ['$Asyncify'],
  $MorvendelProgram__postset: "Module['startShow'] = MorvendelProgram.start;",
  $MorvendelProgram: {
    start: function(args) {
      callMain(args);
      if (!Asyncify.currData) return;
      Asyncify.whenDone().then(function(status) {
        try {
          exit(status);
        } catch (e) {
          if (!(e instanceof ExitStatus)) throw e;
        }
      }, function(e) {
        // An exit inside the program (ExitProcess) has ended it already.
        if (!(e instanceof ExitStatus)) throw e;
      });
    },
  },

  $MorvendelAudio: {
    context: null,
    analyser: null,
    streams: [null],  // stream numbers start at 1
    latest: 0,        // the stream played last

    position: function(stream) {
      if (!stream.playing) return stream.offset;
      var played = stream.offset + (MorvendelAudio.context.currentTime - stream.startedAt);
      return Math.min(played, stream.buffer.duration);
    },

    stop: function(stream) {
      if (stream.source) {
        stream.source.onended = null;
        try { stream.source.stop(); } catch (e) {}
        stream.source.disconnect();
        stream.source = null;
      }
      stream.playing = false;
    },
  },

  morvendel_has_canvas__deps: ['$MorvendelProgram'],
  morvendel_has_canvas: function() {
    return Module['canvas'] ? 1 : 0;
  },

  morvendel_set_title: function(title) {
    document.title = UTF8ToString(title);
  },

  morvendel_set_cursor_visible: function(visible) {
    if (Module['canvas']) Module['canvas'].style.cursor = visible ? '' : 'none';
  },

  morvendel_screen_size: function(width, height, bits) {
    {{{ makeSetValue('width', '0', 'screen.width', 'i32') }}};
    {{{ makeSetValue('height', '0', 'screen.height', 'i32') }}};
    {{{ makeSetValue('bits', '0', 'screen.colorDepth || 24', 'i32') }}};
  },

  // Browser.createContext also runs the GL emulation's set-up for the new
  // context, which a bare WebGL context would not get.
  morvendel_create_context__deps: ['$Browser', '$GL'],
  morvendel_create_context: function(width, height, alpha, depth, stencil) {
    var canvas = Module['canvas'];
    if (!canvas) return 0;
    canvas.width = width;
    canvas.height = height;
    var attributes = {
      alpha: !!alpha,
      depth: !!depth,
      stencil: !!stencil,
      antialias: false,
      premultipliedAlpha: true,
      preserveDrawingBuffer: !!Module['preserveDrawingBuffer'],
      majorVersion: 1,
      minorVersion: 0,
    };
    var context = null;
    try {
      context = Browser.createContext(canvas, true, true, attributes);
    } catch (e) {
      err('WebGL: ' + e);
    }
    if (!context || !GL.currentContext) return 0;
    if (Module['onContextCreated']) Module['onContextCreated'](width, height);
    return GL.currentContext.handle;
  },

  morvendel_show_canvas: function(visible, fullScreen) {
    if (Module['onShowCanvas']) {
      Module['onShowCanvas'](!!visible, !!fullScreen);
    } else if (Module['canvas']) {
      Module['canvas'].style.visibility = visible ? 'visible' : 'hidden';
    }
  },

  morvendel_set_full_screen: function(fullScreen) {
    if (Module['setFullScreen']) Module['setFullScreen'](!!fullScreen);
  },

  morvendel_full_screen: function() {
    return document.fullscreenElement ? 1 : 0;
  },

  morvendel_present__deps: ['$Asyncify'],
  morvendel_present: function(waitForDisplay) {
    Module['presentedFrames'] = (Module['presentedFrames'] || 0) + 1;
    return Asyncify.handleSleep(function(wakeUp) {
      if (!waitForDisplay || Module['presentOnTimer']) {
        // A message task comes round at once, where a zero timeout would be
        // held back to 4 ms after a few nested ones.
        var channel = new MessageChannel();
        channel.port1.onmessage = function() { wakeUp(); };
        channel.port2.postMessage(0);
      } else {
        requestAnimationFrame(function() { wakeUp(); });
      }
    });
  },

  morvendel_show_message: function(caption, text) {
    caption = UTF8ToString(caption);
    text = UTF8ToString(text);
    if (Module['showMessage']) Module['showMessage'](caption, text);
  },

  morvendel_audio_init__deps: ['$MorvendelAudio'],
  morvendel_audio_init: function() {
    var A = MorvendelAudio;
    try {
      // A closed output (morvendel_audio_close) is replaced by a new one.
      if (!A.context || A.context.state === 'closed') {
        var Context = window.AudioContext || window.webkitAudioContext;
        var given = Module['audioContext'];
        A.context = given && given.state !== 'closed' ? given : new Context();
        A.analyser = A.context.createAnalyser();
        A.analyser.fftSize = 2048;
        A.analyser.connect(A.context.destination);
      }
      if (A.context.state === 'suspended') A.context.resume();
    } catch (e) {
      err('Web Audio: ' + e);
      return 0;
    }
    Module['music'] = {
      context: A.context,
      analyser: A.analyser,
      // Seconds into the track of the stream played last, as the audio graph renders it.
      position: function() { return A.latest ? A.position(A.streams[A.latest]) : 0; },
      stream: function() { return A.latest ? A.streams[A.latest] : null; },
    };
    return 1;
  },

  morvendel_audio_decode__deps: ['$MorvendelAudio', '$Asyncify'],
  morvendel_audio_decode: function(data, size) {
    var A = MorvendelAudio;
    var bytes = HEAPU8.slice(data, data + size).buffer;
    return Asyncify.handleSleep(function(wakeUp) {
      var done = function(buffer) {
        A.streams.push({buffer: buffer, source: null, startedAt: 0, offset: 0, playing: false,
                        playCalledAt: 0});
        wakeUp(A.streams.length - 1);
      };
      var failed = function(e) {
        err('Web Audio could not decode the music: ' + e);
        wakeUp(0);
      };
      try {
        A.context.decodeAudioData(bytes, done, failed);
      } catch (e) {
        failed(e);
      }
    });
  },

  morvendel_audio_frames__deps: ['$MorvendelAudio'],
  morvendel_audio_frames: function(stream, rate) {
    var s = MorvendelAudio.streams[stream];
    return s ? Math.round(s.buffer.duration * rate) : 0;
  },

  morvendel_audio_play__deps: ['$MorvendelAudio'],
  morvendel_audio_play: function(stream, seconds) {
    var A = MorvendelAudio;
    var s = A.streams[stream];
    if (!s) return;
    A.stop(s);
    var source = A.context.createBufferSource();
    source.buffer = s.buffer;
    source.connect(A.analyser);
    source.onended = function() {
      if (s.source === source) {
        s.playing = false;
        s.offset = s.buffer.duration;
        s.source = null;
      }
    };
    s.source = source;
    s.offset = Math.min(seconds, s.buffer.duration);
    s.startedAt = A.context.currentTime;
    s.playCalledAt = performance.now();
    s.playing = true;
    source.start(0, s.offset);
    A.latest = stream;
  },

  morvendel_audio_position__deps: ['$MorvendelAudio'],
  morvendel_audio_position: function(stream) {
    var s = MorvendelAudio.streams[stream];
    return s ? MorvendelAudio.position(s) : 0;
  },

  morvendel_audio_seek__deps: ['$MorvendelAudio', 'morvendel_audio_play'],
  morvendel_audio_seek: function(stream, seconds) {
    var s = MorvendelAudio.streams[stream];
    if (!s) return;
    if (s.playing) {
      _morvendel_audio_play(stream, seconds);
    } else {
      s.offset = Math.min(seconds, s.buffer.duration);
    }
  },

  morvendel_audio_pause__deps: ['$MorvendelAudio'],
  morvendel_audio_pause: function(stream) {
    var A = MorvendelAudio;
    var s = A.streams[stream];
    if (!s || !s.playing) return 0;
    var at = A.position(s);
    A.stop(s);
    s.offset = at;
    return 1;
  },

  morvendel_audio_close__deps: ['$MorvendelAudio'],
  morvendel_audio_close: function() {
    var A = MorvendelAudio;
    for (var i = 1; i < A.streams.length; i++) A.stop(A.streams[i]);
    if (A.context && A.context.state !== 'closed') A.context.close();
  },
});
