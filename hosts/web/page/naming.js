// The save prompt's name on a touch screen: a text field, so that the
// device's keyboard comes up. The field holds the name as the program has
// been given it: each edit becomes the Backspaces and the characters that
// make the program's name the field's. And the buttons that stand for keys.
const naming = {
  field: $('name'),
  given: '',
  open: false,
  // When the save prompt opens and when it closes: on a touch screen the
  // name field takes the place of the keys, with the device's keyboard.
  show(open) {
    const field = naming.field;
    naming.open = open;
    field.value = naming.given = '';
    $('naming').hidden = !open;
    $('pad').hidden = open;
    if (open && touch.shown) {
      field.focus();
    } else if (document.activeElement === field) {
      field.blur();
    }
  },
  edited() {
    const field = naming.field;
    // Only what the prompt takes: the printable ASCII characters.
    const name = field.value.replace(/[^ -~]/g, '');
    if (name !== field.value) field.value = name;
    const given = naming.given;
    let same = 0;
    while (same < given.length && same < name.length && given[same] === name[same]) same += 1;
    for (let i = same; i < given.length; i++) pressKey('Backspace');
    for (const c of name.slice(same)) pressKey(c);
    naming.given = name;
  },
};
naming.field.addEventListener('input', () => naming.edited());
naming.field.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter' || event.isComposing) return;
  event.preventDefault();
  pressKey('Enter');
});

// The buttons that stand for keys and actions press when let go, at once
// (a click may wait to see whether a second tap follows), unless the finger
// went on to scroll the page; they take no focus from a press, so that the
// keys (or the name field) stay where they were. From the keyboard (Enter,
// Space) they press when clicked.
function pressButton(control) {
  const key = control.dataset.key;
  if (key === undefined) {
    act(control.dataset.action);
  } else if (key === 'Backspace' && naming.open && naming.given.length > 0) {
    // The field loses its last character as the program's name does.
    naming.field.value = naming.given.slice(0, -1);
    naming.edited();
  } else {
    pressKey(key);
  }
}
for (const control of document.querySelectorAll('button[data-key], button[data-action]')) {
  let pressing = null;
  control.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    pressing = event.button === 0 ? event.pointerId : null;
  });
  control.addEventListener('pointerup', (event) => {
    if (pressing !== event.pointerId || control.disabled) return;
    pressing = null;
    pressButton(control);
  });
  for (const type of ['pointercancel', 'pointerleave']) {
    control.addEventListener(type, () => { pressing = null; });
  }
  control.addEventListener('mousedown', (event) => event.preventDefault());
  control.addEventListener('click', (event) => {
    if (event.detail === 0) pressButton(control);
  });
}
