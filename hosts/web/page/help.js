// The keys' help, from the program's own table (help/key_help.cpp, through
// page_help.cpp): the list beside the picture and the help that F1 and the
// Help button open, each with the rows of what the device has (its
// keyboard, a mouse, a touch screen). And the keys of the page itself: F2
// says where the cursor is, Shift+Tab goes from the picture to the page's
// buttons and Esc back.
const inputs = { keyboard: 1, mouse: 2, touch: 4 };
const help = {
  rows: [], // { group, inputs, keys, action }
  has: 0, // the inputs seen on this device

  // Once the program's code runs, before its first frame.
  read() {
    help.rows = UTF8ToString(_linesketch_key_help()).split('\n').filter((line) => line)
      .map((line) => {
        const [group, needs, keys, action] = line.split('\t');
        return { group: Number(group), inputs: Number(needs), keys: keys, action: action };
      });
    help.show();
  },

  device(input) {
    if (help.has & input) return;
    help.has |= input;
    help.show();
  },

  shown() {
    return help.rows.filter((row) => row.inputs & help.has);
  },

  show() {
    const keys = $('keys');
    keys.textContent = '';
    for (const row of help.shown()) {
      const item = document.createElement('li');
      const kbd = document.createElement('kbd');
      kbd.textContent = row.keys;
      item.append(kbd, ' ' + row.action);
      keys.append(item);
    }
  },

  open() {
    const table = $('help-keys');
    table.textContent = '';
    let body = null;
    let group = -1;
    for (const row of help.shown()) {
      if (row.group !== group) {
        group = row.group;
        body = table.createTBody();
      }
      const line = body.insertRow();
      const keys = document.createElement('th');
      keys.scope = 'row';
      keys.textContent = row.keys;
      line.append(keys);
      line.insertCell().textContent = row.action;
    }
    $('help-box').showModal();
  },
};

// A desktop has a keyboard and a mouse; a phone shows its keyboard only for
// the name field. A key typed anywhere else is a keyboard's.
const fine = matchMedia('(any-pointer: fine)');
if (fine.matches) help.device(inputs.keyboard | inputs.mouse);
fine.addEventListener('change', () => { if (fine.matches) help.device(inputs.mouse); });
document.addEventListener('keydown', (event) => {
  if (event.target !== naming.field) help.device(inputs.keyboard);
}, true);
// Once the button is up: the list changing under a press would move what
// it presses.
document.addEventListener('pointerup', (event) => {
  if (event.pointerType === 'mouse') help.device(inputs.mouse);
}, true);

// Any key, click or tap closes the help, and does nothing else: the keys
// are the page's while its focus is in the help.
const modifiers = ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock'];
$('help-box').addEventListener('keydown', (event) => {
  if (modifiers.includes(event.key)) return;
  event.preventDefault();
  event.stopPropagation();
  $('help-box').close();
});
$('help-box').addEventListener('click', () => $('help-box').close());
$('show-help').addEventListener('click', () => help.open());

// What the picture holds and where the cursor is, for a screen reader: its
// text alternative, and said when asked.
function describe() {
  if (document.body.dataset.session !== 'running') return;
  canvas.setAttribute('aria-label', UTF8ToString(_linesketch_describe()));
}
function sayWhere() {
  describe();
  if (document.body.dataset.session === 'running') announce(canvas.getAttribute('aria-label'));
}
$('where').addEventListener('click', sayWhere);

// The page's own keys, before the program's listener (registered later, on
// the same node), which never sees them.
document.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.altKey || event.metaKey || $('help-box').open) return;
  const running = document.body.dataset.session === 'running';
  if (event.key === 'F1' && !event.shiftKey) {
    help.open();
  } else if (event.key === 'F2' && !event.shiftKey) {
    sayWhere();
  } else if (event.key === 'Tab' && event.shiftKey && running && !Module.page.onControl()) {
    // From the picture, the first of the page's buttons.
    const first = [...document.querySelectorAll('#controls button')].find((control) => control.offsetParent);
    if (!first) return;
    first.focus();
  } else if (event.key === 'Escape' && running && Module.page.onControl() &&
             document.activeElement !== naming.field) {
    // From the page's buttons, back to the picture.
    canvas.focus();
  } else {
    return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
}, true);
