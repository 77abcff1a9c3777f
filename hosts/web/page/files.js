// The list under the picture: the saved pictures, in the order of their
// names, each with a link that downloads its exact bytes and a button that
// removes it, and after them the kept drawings, each also with its
// buttons; a filter by name once the list is long; and the ended screen's
// offer of the newest kept drawing. A change (a save, a removal) changes
// the list by one picture: only the first of them (list.shown) are on the
// page, however many there are.

// Every saved picture: name -> bytes, and the names in order.
const pictures = {
  bytes: new Map(),
  names: [],

  load(records) {
    for (const record of records) this.bytes.set(record.key, record.value);
    this.names = [...this.bytes.keys()].sort();
  },

  // Where name is in the names, or would go.
  place(name) {
    let low = 0;
    let high = this.names.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.names[middle] < name) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  },

  set(name, bytes) {
    if (!this.bytes.has(name)) this.names.splice(this.place(name), 0, name);
    this.bytes.set(name, bytes);
  },

  delete(name) {
    if (!this.bytes.delete(name)) return;
    this.names.splice(this.place(name), 1);
  },
};

const list = {
  shown: 200, // pictures on the page at most; the filter finds the others
  long: 12, // pictures from which on the filter is offered
  items: new Map(), // name -> its item, for the pictures on the page
  keptItems: [],

  // The pictures the filter lets through, the first of them on the page,
  // then the kept drawings; the items already there stay as they are.
  show() {
    const filter = $('filter').value.trim().toUpperCase();
    const wanted = [];
    let matching = pictures.names.length;
    if (filter) {
      matching = 0;
      for (const name of pictures.names) {
        if (!name.toUpperCase().includes(filter)) continue;
        matching += 1;
        if (wanted.length < this.shown) wanted.push(name);
      }
    } else {
      wanted.push(...pictures.names.slice(0, this.shown));
    }
    const items = new Map();
    for (const name of wanted) items.set(name, this.items.get(name) || pictureItem(name));
    // (The build's optimizer takes no destructuring in a for loop.)
    for (const name of this.items.keys()) {
      if (!items.has(name)) URL.revokeObjectURL(this.items.get(name).querySelector('a').href);
    }
    this.items = items;
    const files = $('files');
    let at = files.firstChild;
    for (const item of [...items.values(), ...this.keptItems]) {
      if (item === at) {
        at = at.nextSibling;
      } else {
        files.insertBefore(item, at);
      }
    }
    while (at) {
      const next = at.nextSibling;
      at.remove();
      at = next;
    }
    $('more').hidden = matching <= wanted.length;
    $('more').textContent = '… and ' + (matching - wanted.length) + ' more' +
                            (filter ? ' with "' + filter + '" in the name' : '') +
                            ': the filter finds them by name.';
    $('filter').hidden = pictures.names.length < this.long && !filter;
    persist.offer();
  },

  // A picture saved anew: its item shows its new bytes.
  changed(name) {
    const item = this.items.get(name);
    if (item) {
      URL.revokeObjectURL(item.querySelector('a').href);
      this.items.delete(name);
      item.remove();
    }
    this.show();
  },

  // The kept drawings changed: their items are made again (they are few).
  keptChanged() {
    for (const item of this.keptItems) URL.revokeObjectURL(item.querySelector('a').href);
    this.keptItems = unsaved.drawings().map(keptItem);
    this.show();
  },
};
$('filter').addEventListener('input', () => list.show());

function download(name, bytes, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: type }));
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  // Some browsers read the address only after the click has returned.
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

function fileLink(name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
  link.download = name;
  link.textContent = printable(name);
  return link;
}

function button(text, label, action) {
  const control = document.createElement('button');
  control.type = 'button';
  control.textContent = text;
  control.setAttribute('aria-label', label);
  control.addEventListener('click', action);
  return control;
}

function pictureItem(name) {
  const bytes = pictures.bytes.get(name);
  const item = document.createElement('li');
  const shown = printable(name);
  item.append(fileLink(name, bytes), ' (' + bytes.length + ' bytes) ',
              button('remove', 'remove ' + shown, () => removePicture(name, item)));
  return item;
}

function keptItem(drawing) {
  const item = document.createElement('li');
  item.className = 'unsaved';
  item.append(fileLink(drawing.name, drawing.bytes),
              ' (' + drawing.bytes.length + ' bytes, not saved) ',
              button('reopen', 'reopen ' + drawing.name, () => reopen(drawing)),
              ' ',
              button('remove', 'remove ' + drawing.name, () => unsaved.remove(drawing)));
  return item;
}

// A saved picture removed from this browser, once the user has said so; a
// reload does not bring it back.
async function removePicture(name, item) {
  const shown = printable(name);
  if (!confirm('Remove ' + shown + ' from this browser? It cannot be brought back.')) return;
  const next = item.nextElementSibling;
  const why = await storage.change(name, null);
  if (why) {
    problem('linesketch: ' + shown + ' could not be removed: ' + why);
    return;
  }
  pictures.delete(name);
  list.show();
  announce(shown + ' removed');
  // The focus stays in the list, or goes where the keys belong.
  const still = next && next.isConnected ? next.querySelector('button') : null;
  if (still) {
    still.focus();
  } else if (document.activeElement === document.body || !document.activeElement) {
    (document.body.dataset.session === 'ended' ? $('again') : $('open')).focus();
  }
}

// The browser may clear the storage of a page when it runs short of space:
// a button beside the list asks it not to, once, when the user chooses
// (Firefox asks the user in a prompt of its own).
const persist = {
  asked: false,
  async offer() {
    const storageManager = navigator.storage;
    const offered = !this.asked && storageManager && storageManager.persist &&
                    (pictures.names.length > 0 || unsaved.kept.length > 0);
    if (!offered || !$('persist').hidden) return;
    this.asked = true;
    try {
      if (localStorage.getItem('linesketch asked to keep') || await storageManager.persisted()) return;
    } catch (error) {
      return;
    }
    $('persist').hidden = false;
  },
};
$('persist').addEventListener('click', async () => {
  $('persist').hidden = true;
  try {
    localStorage.setItem('linesketch asked to keep', 'yes');
  } catch (error) {
    // Asked again on the next visit.
  }
  const kept = await navigator.storage.persist().catch(() => false);
  $('persist-note').textContent = kept
    ? 'The browser keeps them until you remove them.'
    : 'The browser may clear them when it runs short of space: download the ones you need.';
  announce($('persist-note').textContent);
  $('open').focus();
});

// The line and the button the ended screen has for the newest kept drawing.
function offerKept() {
  const kept = unsaved.drawings();
  const newest = kept[kept.length - 1];
  $('kept-line').hidden = $('reopen').hidden = !newest;
  $('kept-line').textContent = newest
    ? 'A drawing that was not saved is kept: ' + newest.name + ', ' + newest.segments +
      (newest.segments === 1 ? ' segment.' : ' segments.')
    : '';
}

function showKept() {
  list.keptChanged();
  offerKept();
}
