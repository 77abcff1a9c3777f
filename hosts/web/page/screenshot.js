// The Screenshot button: the screen as it is at the click, made a PNG as
// --screenshot makes it, by a module of its own (web_png.cpp,
// linesketch-png.js) loaded at the first one, so that libpng and zlib stay
// out of what the page needs to start.
let screenshots = 0;
let pngModule = null;

function loadPngModule() {
  pngModule = pngModule || new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = 'linesketch-png.js';
    script.onload = () => globalThis.linesketchPng().then(resolve, reject);
    script.onerror = () => reject(new Error('linesketch-png.js did not load'));
    document.head.appendChild(script);
  });
  pngModule.catch(() => { pngModule = null; });
  return pngModule;
}

$('screenshot').addEventListener('click', () => {
  const shown = _linesketch_screen_pixels();
  if (shown === 0) return;
  const pixels = HEAPU8.slice(shown, shown + 320 * 200);
  screenshots += 1;
  const name = 'linesketch-' + String(screenshots).padStart(3, '0') + '.png';
  loadPngModule().then((png) => {
    const at = png._malloc(pixels.length + 4);
    png.HEAPU8.set(pixels, at);
    const bytes = png._linesketch_png(at, at + pixels.length);
    const size = png.HEAP32[(at + pixels.length) >> 2];
    png._free(at);
    if (size === 0) throw new Error('libpng could not write it');
    download(name, png.HEAPU8.slice(bytes, bytes + size), 'image/png');
  }).catch((error) => report('linesketch: no screenshot: ' + error.message));
});
