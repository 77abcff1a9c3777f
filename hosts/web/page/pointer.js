// The pointer on the canvas, mouse, pen and finger alike: the main button
// (or a finger) presses, drags and releases; the right button, and a
// second tap or click where the first was, marks. And the touch screen
// itself: the keys as buttons under the canvas.
const pointer = {
  held: null, // { id, x, y, startX, startY, slop, wandered }
  lastTap: null, // { time, clientX, clientY }
  doubleMs: 500,
  nearPx: 16, // CSS pixels between the two taps of a double tap
};

// The pixel of the picture under a pointer: the canvas's box on the page
// is the picture, scaled as display.fit() shows it, clamped to its edges.
function picturePixel(event) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor(((event.clientX - box.left) * 320) / box.width);
  const y = Math.floor(((event.clientY - box.top) * 200) / box.height);
  return [Math.min(319, Math.max(0, x)), Math.min(199, Math.max(0, y))];
}

canvas.addEventListener('pointerdown', (event) => {
  if (event.pointerType === 'touch') touch.on();
  if (event.button === 2) {
    event.preventDefault();
    const [x, y] = picturePixel(event);
    act('mark', x, y);
    return;
  }
  if (event.button !== 0 || pointer.held) return;
  canvas.setPointerCapture(event.pointerId);
  const [x, y] = picturePixel(event);
  // A finger rolls a little as it taps: until it has moved this far it
  // taps, and draws nothing.
  const slop = event.pointerType === 'touch' ? 8 : 2;
  pointer.held = { id: event.pointerId, x: x, y: y, startX: event.clientX, startY: event.clientY,
                   slop: slop, wandered: false };
  act('press', x, y);
});
canvas.addEventListener('pointermove', (event) => {
  const held = pointer.held;
  if (!held || event.pointerId !== held.id) return;
  if (!held.wandered &&
      Math.hypot(event.clientX - held.startX, event.clientY - held.startY) <= held.slop) {
    return;
  }
  held.wandered = true;
  const [x, y] = picturePixel(event);
  if (x === held.x && y === held.y) return;
  held.x = x;
  held.y = y;
  act('drag', x, y);
});
function letGo(event, cancelled) {
  const held = pointer.held;
  if (!held || event.pointerId !== held.id) return;
  pointer.held = null;
  // A tap lets go where it went down.
  const [x, y] = cancelled || !held.wandered ? [held.x, held.y] : picturePixel(event);
  act('release', x, y);
  if (cancelled || held.wandered) {
    pointer.lastTap = null;
    return;
  }
  const last = pointer.lastTap;
  if (last && event.timeStamp - last.time <= pointer.doubleMs &&
      Math.hypot(event.clientX - last.clientX, event.clientY - last.clientY) <= pointer.nearPx) {
    pointer.lastTap = null;
    act('mark', x, y);
  } else {
    pointer.lastTap = { time: event.timeStamp, clientX: event.clientX, clientY: event.clientY };
  }
}
canvas.addEventListener('pointerup', (event) => letGo(event, false));
canvas.addEventListener('pointercancel', (event) => letGo(event, true));
canvas.addEventListener('contextmenu', (event) => event.preventDefault());

// The row of buttons under the canvas, shown on a touch screen: a coarse
// pointer, or the first finger seen.
const touch = {
  shown: false,
  on() {
    if (touch.shown) return;
    touch.shown = true;
    help.device(inputs.touch);
    document.body.classList.add('touch');
    wide.arrange();
    $('touch').hidden = false;
    naming.show(naming.open);
  },
};
const coarse = matchMedia('(pointer: coarse)');
coarse.addEventListener('change', () => { if (coarse.matches) touch.on(); });
window.addEventListener('touchstart', () => touch.on(), { capture: true, passive: true });
