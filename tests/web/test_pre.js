// The test build's additions to the page (runs before the program starts).
// Headless browsers run animation frames slowly, so presenting only hands the
// browser a task; the drawing buffer is kept so that presented frames can be
// read back. ?test=frames starts the frame-drawing mode. Module.test holds
// what the tests read: the loading screens as presented, and comparisons of
// frames with reference pictures.
Module['presentOnTimer'] = true;
Module['preserveDrawingBuffer'] = true;
if (new URLSearchParams(location.search).get('test') === 'frames') {
  Module['arguments'] = ['--frames'].concat(Module['arguments'] || []);
}

Module['test'] = {
  loadingScreens: [],  // {screen, step, expected, pixels (RGBA, bottom row first), width, height}
  framesReady: false,

  // A PNG's RGBA rows, top row first.
  load: async function(url) {
    var response = await fetch(url);
    if (!response.ok) throw new Error('no reference picture at ' + url);
    var bitmap = await createImageBitmap(await response.blob(),
                                         {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    var canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    var context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return {pixels: context.getImageData(0, 0, bitmap.width, bitmap.height).data, width: bitmap.width,
            height: bitmap.height};
  },

  // RGB root mean square difference, on a 0 to 1 scale, between RGBA rows
  // (bottom row first, as GL reads them) and the PNG at `url`; within
  // `region` {x, y, width, height} (top-down) when given.
  compare: async function(pixels, width, height, url, region) {
    var reference = await Module['test'].load(url);
    if (reference.width !== width || reference.height !== height) {
      throw new Error('reference ' + reference.width + ' x ' + reference.height + ', frame ' + width + ' x ' +
                      height);
    }
    var r = region || {x: 0, y: 0, width: width, height: height};
    var sum = 0;
    for (var y = r.y; y < r.y + r.height; y++) {
      var row = (height - 1 - y) * width * 4;  // the frame's row that shows at y
      var top = y * width * 4;
      for (var x = r.x * 4; x < (r.x + r.width) * 4; x += 4) {
        for (var c = 0; c < 3; c++) {
          var d = pixels[row + x + c] - reference.pixels[top + x + c];
          sum += d * d;
        }
      }
    }
    return Math.sqrt(sum / (r.width * r.height * 3)) / 255;
  },

  // The smallest rectangle (top-down) holding every pixel in which two PNGs differ.
  difference: async function(firstUrl, secondUrl) {
    var a = await Module['test'].load(firstUrl);
    var b = await Module['test'].load(secondUrl);
    var left = a.width, top = a.height, right = -1, bottom = -1;
    for (var y = 0; y < a.height; y++) {
      for (var x = 0; x < a.width; x++) {
        var i = (y * a.width + x) * 4;
        if (a.pixels[i] !== b.pixels[i] || a.pixels[i + 1] !== b.pixels[i + 1] ||
            a.pixels[i + 2] !== b.pixels[i + 2]) {
          left = Math.min(left, x);
          right = Math.max(right, x);
          top = Math.min(top, y);
          bottom = Math.max(bottom, y);
        }
      }
    }
    return right < 0 ? null : {x: left, y: top, width: right - left + 1, height: bottom - top + 1};
  },

  // The frame buffer now, as RGBA rows bottom row first.
  readFrame: function() {
    var width = Module['_morvendel_frame_width']();
    var height = Module['_morvendel_frame_height']();
    var at = Module['_morvendel_read_frame']();
    return {pixels: HEAPU8.slice(at, at + width * height * 4), width: width, height: height};
  },

  // A PNG of RGBA rows (bottom row first) as a data: URL, to keep a failed frame.
  toPng: function(pixels, width, height) {
    var canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    var context = canvas.getContext('2d');
    var image = context.createImageData(width, height);
    for (var y = 0; y < height; y++) {
      var row = pixels.subarray((height - 1 - y) * width * 4, (height - y) * width * 4);
      image.data.set(row, y * width * 4);
      for (var x = 3; x < width * 4; x += 4) image.data[y * width * 4 + x] = 255;
    }
    context.putImageData(image, 0, 0);
    return canvas.toDataURL('image/png');
  },
};
Module['onLoadingScreen'] = function(screen, step, expected, pixels, width, height) {
  Module['test'].loadingScreens.push(
      {screen: screen, step: step, expected: expected, pixels: pixels, width: width, height: height});
};
Module['onFramesReady'] = function() { Module['test'].framesReady = true; };
