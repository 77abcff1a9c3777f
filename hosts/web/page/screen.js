// The canvas: the program's frames drawn on it, as large as the page
// allows, and Alt+Enter's full screen.
const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context = canvas.getContext('2d');
const image = context.createImageData(320, 200);
// The marker around the cursor, drawn over the frame on the canvas alone:
// the program's screen, and so every screenshot, never holds it. The
// program says where its pixels go and in what colour (web_host.cpp, from
// platform/cursor_marker.h); the page's setting says whether to draw it.
const marker = {
  spots: new Int32Array(0),  // indices of the screen's pixels
  colour: '#000000',
  setting: $('marker'),
  remembered: 'linesketch cursor marker',
};
try {
  marker.setting.checked = localStorage.getItem(marker.remembered) !== 'off';
} catch {
  // Storage refused: the marker is shown.
}
const display = {
  // One frame of the program's: 320 x 200 pixels of four bytes, R G B A,
  // and the marker's `count` spots, in `colour` (0xRRGGBB).
  draw(rgba, spots, count, colour) {
    image.data.set(HEAPU8.subarray(rgba, rgba + image.data.length));
    marker.spots = new Int32Array(HEAPU8.buffer, spots, count).slice();
    marker.colour = '#' + colour.toString(16).padStart(6, '0');
    display.show();
  },

  // The last frame, with the marker over it if the setting asks.
  show() {
    context.putImageData(image, 0, 0);
    if (!marker.setting.checked) return;
    context.fillStyle = marker.colour;
    for (const spot of marker.spots) context.fillRect(spot % 320, Math.floor(spot / 320), 1, 1);
  },

  // The picture at the monitor's 4:3 shape, as large as the stage holds:
  // at a whole multiple of the screen, in device pixels, so that every
  // pixel is as large as the next, where that fills nine tenths of it, and
  // else filling it (on a phone a whole multiple may leave a fifth blank).
  fit() {
    const ratio = window.devicePixelRatio || 1;
    const stage = $('stage');
    const box = stage.getBoundingClientRect();
    const style = getComputedStyle(stage);
    const width = (box.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)) * ratio;
    const height = (box.height - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom)) * ratio;
    const fits = Math.max(1, Math.min(width / 320, height / 240));
    const whole = Math.floor(fits);
    const scale = whole >= 0.9 * fits ? whole : fits;
    canvas.style.width = (320 * scale) / ratio + 'px';
    canvas.style.height = (240 * scale) / ratio + 'px';
  },
};

// A click on the setting leaves the keys where they were, with the editor.
marker.setting.parentElement.addEventListener('mousedown', (event) => event.preventDefault());
marker.setting.addEventListener('change', () => {
  try {
    if (marker.setting.checked) {
      localStorage.removeItem(marker.remembered);
    } else {
      localStorage.setItem(marker.remembered, 'off');
    }
  } catch {
    // Storage refused: the setting lasts as long as the page.
  }
  display.show();
});

// The keys and the rest beside the picture rather than under it, where the
// screen is wide for its height: a phone held sideways, a wide window.
const wide = {
  touch: matchMedia('(orientation: landscape) and (max-height: 600px)'),
  desktop: matchMedia('(min-aspect-ratio: 8/5)'),
  arrange() {
    const touching = document.body.classList.contains('touch');
    document.body.dataset.layout = (touching ? wide.touch : wide.desktop).matches ? 'beside' : 'under';
  },
};
wide.arrange();
wide.touch.addEventListener('change', wide.arrange);
wide.desktop.addEventListener('change', wide.arrange);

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
