# Writes the page's service worker (sw.js) into the site: the files it keeps
# and its version, made from their bytes, so that a new build is a new
# worker and every browser that has the page takes the new files:
#   cmake -DSITE=build-web -DTEMPLATE=service-worker.js -P service_worker.cmake
set(files index.html page.css start.js linesketch.js linesketch.wasm linesketch-png.js
  linesketch-png.wasm icon.png icon-256.png manifest.webmanifest)
set(hashes "")
set(LINESKETCH_SITE_FILES "")
foreach(file IN LISTS files)
  file(SHA256 "${SITE}/${file}" hash)
  string(APPEND hashes "${file} ${hash}\n")
  list(APPEND LINESKETCH_SITE_FILES "'${file}'")
endforeach()
list(JOIN LINESKETCH_SITE_FILES ", " LINESKETCH_SITE_FILES)
string(SHA256 LINESKETCH_SITE_VERSION "${hashes}")
string(SUBSTRING "${LINESKETCH_SITE_VERSION}" 0 16 LINESKETCH_SITE_VERSION)
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
