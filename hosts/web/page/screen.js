// The canvas: the program's frames drawn on it, at the largest size that
// keeps every pixel sharp, and Alt+Enter's full screen.
const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context = canvas.getContext('2d');
const image = context.createImageData(320, 200);
const display = {
  // One frame of the program's: 320 x 200 pixels of four bytes, R G B A.
  draw(rgba) {
    image.data.set(HEAPU8.subarray(rgba, rgba + image.data.length));
    context.putImageData(image, 0, 0);
  },

  // The largest whole multiple of the screen at the monitor's 4:3 shape
  // that fits, in device pixels, so that every pixel stays sharp.
  fit() {
    const ratio = window.devicePixelRatio || 1;
    const stage = $('stage');
    const width = stage.clientWidth * ratio;
    const height = stage.clientHeight * ratio;
    const scale = Math.max(1, Math.floor(Math.min(width / 320, height / 240)));
    canvas.style.width = (320 * scale) / ratio + 'px';
    canvas.style.height = (240 * scale) / ratio + 'px';
  },
};

// The stage changes with the window and with the files listed under it;
// the pixel ratio with the zoom and the monitor, which may not resize it.
// The observer's first report, in the page's first rendering, before
// its first paint, also gives the canvas its first size: measuring the
// stage here, before the page has been laid out, would lay it out first
// with the program still to start.
new ResizeObserver(display.fit).observe($('stage'));
(function watchRatio() {
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
    .addEventListener('change', () => { display.fit(); watchRatio(); }, { once: true });
})();

// Alt+Enter fills the screen with the picture, as in the window.
document.addEventListener('keydown', (event) => {
  if (!event.altKey || event.ctrlKey || event.key !== 'Enter' || event.repeat) return;
  event.preventDefault();
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    $('stage').requestFullscreen().catch(() => {});
  }
});
