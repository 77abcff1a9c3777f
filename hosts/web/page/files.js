// The list under the picture: every saved picture, with a link that
// downloads its exact bytes, and after them the kept drawings, each also
// with its buttons; and the ended screen's offer of the newest kept one.
let fileLinks = [];

// Every saved picture and its bytes, read from the folder. Every save
// writes NAME.BAS; a save's temporary file is named otherwise.
function savedFiles() {
  return FS.readdir(folder)
    .filter((name) => name.endsWith('.BAS') && FS.isFile(FS.stat(folder + '/' + name).mode))
    .sort()
    .map((name) => ({ name: name, bytes: FS.readFile(folder + '/' + name) }));
}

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
  fileLinks.push(link.href);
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

function listFiles(files) {
  for (const url of fileLinks) URL.revokeObjectURL(url);
  fileLinks = [];
  const list = $('files');
  list.textContent = '';
  for (const file of files) {
    const item = document.createElement('li');
    item.append(fileLink(file.name, file.bytes), ' (' + file.bytes.length + ' bytes)');
    list.appendChild(item);
  }
  for (const drawing of unsaved.drawings()) {
    const item = document.createElement('li');
    item.className = 'unsaved';
    item.append(fileLink(drawing.name, drawing.bytes),
                ' (' + drawing.bytes.length + ' bytes, not saved) ',
                button('reopen', 'reopen ' + drawing.name, () => reopen(drawing)),
                ' ',
                button('remove', 'remove ' + drawing.name, () => unsaved.remove(drawing)));
    list.appendChild(item);
  }
}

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
  listFiles(savedFiles());
  offerKept();
}
