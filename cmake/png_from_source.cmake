# zlib and libpng built from their sources, for the page and the Windows
# build (scripts/fetch-web-libs and scripts/fetch-windows-libs unpack them):
# the same releases the program's screenshots are written with, so that every
# build's screenshot is the same file. Defines PNG::PNG.
set(LINESKETCH_WEB_LIBS "${PROJECT_BINARY_DIR}/web-libs" CACHE PATH
  "zlib and libpng sources for the page (scripts/fetch-web-libs fetches them)")
set(zlib_dir ${LINESKETCH_WEB_LIBS}/zlib)
set(png_dir ${LINESKETCH_WEB_LIBS}/libpng)
if(NOT EXISTS ${zlib_dir}/deflate.c OR NOT EXISTS ${png_dir}/png.c)
  message(FATAL_ERROR "no zlib and libpng sources in ${LINESKETCH_WEB_LIBS}: "
    "run scripts/fetch-web-libs ${LINESKETCH_WEB_LIBS}")
endif()
enable_language(C)

add_library(web_zlib STATIC
  ${zlib_dir}/adler32.c ${zlib_dir}/compress.c ${zlib_dir}/crc32.c ${zlib_dir}/deflate.c
  ${zlib_dir}/infback.c ${zlib_dir}/inffast.c ${zlib_dir}/inflate.c ${zlib_dir}/inftrees.c
  ${zlib_dir}/trees.c ${zlib_dir}/uncompr.c ${zlib_dir}/zutil.c)
target_include_directories(web_zlib SYSTEM PUBLIC ${zlib_dir})

# The configuration libpng ships for builds without its own scripts.
configure_file(${png_dir}/scripts/pnglibconf.h.prebuilt
  ${PROJECT_BINARY_DIR}/web-libs-include/pnglibconf.h COPYONLY)
add_library(web_png STATIC
  ${png_dir}/png.c ${png_dir}/pngerror.c ${png_dir}/pngget.c ${png_dir}/pngmem.c
  ${png_dir}/pngpread.c ${png_dir}/pngread.c ${png_dir}/pngrio.c ${png_dir}/pngrtran.c
  ${png_dir}/pngrutil.c ${png_dir}/pngset.c ${png_dir}/pngtrans.c ${png_dir}/pngwio.c
  ${png_dir}/pngwrite.c ${png_dir}/pngwtran.c ${png_dir}/pngwutil.c)
target_include_directories(web_png SYSTEM PUBLIC ${png_dir} ${PROJECT_BINARY_DIR}/web-libs-include)
target_link_libraries(web_png PUBLIC web_zlib)
# Their code, their warnings: none of ours apply.
set_target_properties(web_zlib web_png PROPERTIES COMPILE_OPTIONS "-w")
add_library(PNG::PNG ALIAS web_png)
