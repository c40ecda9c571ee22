# Lays out the page as the window serves it: the document, the script, the
# logo, our stylesheet followed by the icon font's, and the icon fonts (WOFF2
# only; the font's TrueType fallbacks are dropped from its stylesheet).
# Inputs: SRC (src/frontend), FA (the icon font package), OUT (staging dir).
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/assets/webfonts")
file(COPY "${SRC}/index.html" DESTINATION "${OUT}")
file(COPY "${SRC}/assets/app.js" "${SRC}/assets/logo.png" DESTINATION "${OUT}/assets")
file(GLOB fonts "${FA}/webfonts/*.woff2")
file(COPY ${fonts} DESTINATION "${OUT}/assets/webfonts")

file(READ "${SRC}/assets/style.css" ours)
file(READ "${FA}/css/all.min.css" icons)
string(REGEX REPLACE ",url\\(\\.\\./webfonts/[^)]+\\.ttf\\) format\\(\"truetype\"\\)" "" icons "${icons}")
string(REPLACE "../webfonts/" "webfonts/" icons "${icons}")
file(WRITE "${OUT}/assets/style.css" "${ours}\n${icons}\n")

# The resource list for glib-compile-resources.
file(GLOB_RECURSE staged RELATIVE "${OUT}" "${OUT}/*")
list(SORT staged)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/kavrilo/frontend\">\n")
foreach(f IN LISTS staged)
  string(APPEND xml "    <file>${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE "${XML}" "${xml}")
