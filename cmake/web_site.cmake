# Makes the web page's folder as it is served (cmake -P, after the
# program's link), of src/platform/web/ and the program's script and
# module. Every file but the few whose names must stay is named by its
# content (name.HASH.ext), so a host may keep it for a year, and the files
# that name it are written with that name; the few that stay (index.html,
# service-worker.js, manifest.webmanifest, and the texture, which may be
# replaced on the host) name the others, so they change with every release
# that changes anything, and the worker carries the release. The page's
# modules (js/page.js and what it imports) are bundled into one script,
# which index.html asks for at once; the scripts and the style are
# minified; each compressible file gets .gz and .br copies beside it, for
# hosts that serve them. files.txt lists the page's files once, each with
# its role, for the service worker (written from it here), the release and
# its tests:
#   page       index.html, the page's address
#   kept       kept by the service worker for offline visits
#   installing fetched by a browser that installs the page (the large icons)
#   worker     service-worker.js
#   data       Data/Particle.bmp, fetched afresh
#
#   cmake -DPROGRAM=folder-with-velmora.js-and-.wasm -DSOURCE=project -DSITE=folder
#         -DVERSION=x.y.z -DESBUILD=esbuild -DBROTLI=brotli -DGZIP=gzip -P web_site.cmake
set(web ${SOURCE}/src/platform/web)
# SITE may be any folder, the build folder itself or one of the user's: only
# the files the last build made there go (their list is kept beside the
# program, not in SITE), never the folder or anything else in it.
# (A build folder made before that list was kept has the page's files.txt
# in SITE instead, which names the same files but their copies.)
set(made_list ${PROGRAM}/site-files.txt)
set(made "")
if(EXISTS ${made_list})
  file(STRINGS ${made_list} made)
elseif(EXISTS ${SITE}/files.txt)
  file(STRINGS ${SITE}/files.txt listed REGEX "^[a-z]+ [^ ]+$")
  foreach(line IN LISTS listed)
    string(REGEX REPLACE "^[a-z]+ " "" name "${line}")
    list(APPEND made ${name} ${name}.gz ${name}.br)
  endforeach()
  list(APPEND made files.txt)
endif()
list(TRANSFORM made PREPEND ${SITE}/)
if(made)
  file(REMOVE ${made})
endif()
file(MAKE_DIRECTORY ${SITE}/icons ${SITE}/js ${SITE}/Data)
set(work ${PROGRAM}/site-work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/icons ${work}/js)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed ERROR_VARIABLE said OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed: ${said}")
  endif()
endfunction()

# Each file of the page by the name it is referred to, from its source, in
# an order in which a file comes after every file it names.
run(${ESBUILD} ${web}/page.css --minify --log-level=warning --outfile=${work}/page.css)
run(${ESBUILD} ${PROGRAM}/velmora.js --minify --log-level=warning --outfile=${work}/velmora.js)
run(${ESBUILD} ${web}/js/page.js --bundle --format=esm --minify --log-level=warning --outfile=${work}/js/page.js)
run(${ESBUILD} ${web}/js/start.js --minify --log-level=warning --outfile=${work}/js/start.js)
set(hashed
  "velmora.wasm=${PROGRAM}/velmora.wasm=kept"
  "icons/velmora-32.png=${web}/icons/velmora-32.png=kept"
  "icons/velmora-144.png=${web}/icons/velmora-144.png=installing"
  "icons/velmora-192.png=${web}/icons/velmora-192.png=installing"
  "icons/velmora-512.png=${web}/icons/velmora-512.png=installing"
  "icons/velmora-maskable.png=${web}/icons/velmora-maskable.png=installing"
  "page.css=${work}/page.css=kept"
  "velmora.js=${work}/velmora.js=kept"
  "program.html=${web}/program.html=kept"
  "js/page.js=${work}/js/page.js=kept"
  "js/start.js=${work}/js/start.js=kept")
set(text_types "\\.(html|js|css|webmanifest)$")

# Every "name", 'name' and `name` in `text` becomes the file's served name.
set(renames "")
function(rename_in variable)
  set(text "${${variable}}")
  foreach(pair IN LISTS renames)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    foreach(quote "\"" "'" "`")
      string(REPLACE "${quote}${from}${quote}" "${quote}${to}${quote}" text "${text}")
    endforeach()
  endforeach()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()

set(list_text "")
foreach(entry IN LISTS hashed)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 from)
  list(GET entry 2 role)
  if(name MATCHES "${text_types}")
    file(READ ${from} text)
    rename_in(text)
    file(WRITE ${work}/${name}.named "${text}")
    set(from ${work}/${name}.named)
  endif()
  file(SHA256 ${from} hash)
  string(SUBSTRING "${hash}" 0 12 hash)
  string(REGEX REPLACE "^(.*)(\\.[a-z]+)$" "\\1.${hash}\\2" served "${name}")
  configure_file(${from} ${SITE}/${served} COPYONLY)
  # The program's sizes, for the page's progress.
  file(SIZE ${SITE}/${served} bytes)
  if(name STREQUAL "velmora.js")
    set(VELMORA_SCRIPT_BYTES ${bytes})
  elseif(name STREQUAL "velmora.wasm")
    set(VELMORA_MODULE_BYTES ${bytes})
  endif()
  list(APPEND renames "${name}=${served}")
  if(name MATCHES "/")
    # As a file beside it names it.
    get_filename_component(from_here ${name} NAME)
    get_filename_component(served_here ${served} NAME)
    list(APPEND renames "./${from_here}=./${served_here}")
  endif()
  string(APPEND list_text "${role} ${served}\n")
endforeach()

# The names that stay. The release is named by its version and by the
# hashes of everything it has, so that a rebuild of the same version with
# other content is another release.
string(SHA256 release "${list_text}")
string(SUBSTRING "${release}" 0 12 release)
set(PROJECT_VERSION ${VERSION})
set(VELMORA_RELEASE "${VERSION}-${release}")
file(READ ${web}/manifest.webmanifest text)
rename_in(text)
file(WRITE ${SITE}/manifest.webmanifest "${text}")
string(APPEND list_text "kept manifest.webmanifest\n")
configure_file(${web}/index.html ${work}/index.html @ONLY)
file(READ ${work}/index.html text)
string(REGEX REPLACE "<!--[^>]*-->\n?" "" text "${text}") # its comments are for its readers
rename_in(text)
file(WRITE ${SITE}/index.html "${text}")
configure_file(${SOURCE}/Data/Particle.bmp ${SITE}/Data/Particle.bmp COPYONLY)
set(list_text "page index.html\n${list_text}worker service-worker.js\ndata Data/Particle.bmp\n")
# The service worker's own list: what it keeps, the page first.
string(REGEX MATCHALL "kept [^\n]+" kept "${list_text}")
string(REPLACE "kept " "" kept "${kept}")
list(TRANSFORM kept PREPEND "\"")
list(TRANSFORM kept APPEND "\"")
list(JOIN kept ", " kept)
set(VELMORA_KEPT_FILES "\"./\", ${kept}")
configure_file(${web}/service-worker.js ${work}/service-worker.js @ONLY)
run(${ESBUILD} ${work}/service-worker.js --minify --log-level=warning --outfile=${SITE}/service-worker.js)
file(WRITE ${SITE}/files.txt "${list_text}")

# The copies a host may serve compressed (not the texture: it may be
# replaced on the host, and a copy would outlive it), reproducibly: gzip
# keeps no name or date.
string(REGEX MATCHALL "[a-z]+ [^\n]+" lines "${list_text}")
set(made_text "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[a-z]+ " "" name "${line}")
  if(name MATCHES "\\.(html|js|css|wasm|webmanifest)$")
    execute_process(COMMAND ${GZIP} -9 -n -c ${SITE}/${name} OUTPUT_FILE ${SITE}/${name}.gz RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${GZIP} could not compress ${SITE}/${name}")
    endif()
    run(${BROTLI} -q 11 -f -o ${SITE}/${name}.br ${SITE}/${name})
    string(APPEND made_text "${name}.gz\n${name}.br\n")
  endif()
  string(APPEND made_text "${name}\n")
endforeach()
file(WRITE ${made_list} "${made_text}files.txt\n")
file(REMOVE_RECURSE ${work})
