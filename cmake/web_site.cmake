# Makes the web page's folder as it is served (cmake -P, after the
# program's link): the scripts and the style minified, the page's own files
# beside the program's, and .gz and .br copies of each compressible file,
# for hosts that serve them. files.txt lists the page's files once, each
# with its role, for the service worker (written from it here), the
# release and its tests:
#   page       index.html, the page's address
#   kept       kept by the service worker for offline visits
#   installing fetched by a browser that installs the page (the large icons)
#   worker     service-worker.js
#   data       Data/Particle.bmp, replaceable on the host, fetched afresh
#
#   cmake -DPROGRAM=folder-with-velmora.js-and-.wasm -DSOURCE=project -DSITE=folder
#         -DVERSION=x.y.z -DESBUILD=esbuild -DBROTLI=brotli -DGZIP=gzip -P web_site.cmake
set(platform ${SOURCE}/src/platform)
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE}/icons ${SITE}/Data)
set(work ${PROGRAM}/site-work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/icons)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed ERROR_VARIABLE said OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed: ${said}")
  endif()
endfunction()

# Each file of the page by the name it is referred to, from its source, in
# an order in which a file comes after every file it names.
run(${ESBUILD} ${platform}/page_web.css --minify --log-level=warning --outfile=${work}/page.css)
run(${ESBUILD} ${PROGRAM}/velmora.js --minify --log-level=warning --outfile=${work}/velmora.js)
run(${ESBUILD} ${platform}/page_web.js --minify --log-level=warning --outfile=${work}/page.js)
set(hashed
  "velmora.wasm=${PROGRAM}/velmora.wasm=kept"
  "icons/velmora-32.png=${platform}/icon_web_32.png=kept"
  "icons/velmora-192.png=${platform}/icon_web_192.png=installing"
  "icons/velmora-512.png=${platform}/icon_web_512.png=installing"
  "icons/velmora-maskable.png=${platform}/icon_web_maskable.png=installing"
  "page.css=${work}/page.css=kept"
  "velmora.js=${work}/velmora.js=kept"
  "program.html=${platform}/program_web.html=kept"
  "page.js=${work}/page.js=kept")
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
  set(served ${name})
  configure_file(${from} ${SITE}/${served} COPYONLY)
  list(APPEND renames "${name}=${served}")
  string(APPEND list_text "${role} ${served}\n")
endforeach()

# The names that stay. The release is named by its version and by the
# hashes of everything it has, so that a rebuild of the same version with
# other content is another release.
string(SHA256 release "${list_text}")
string(SUBSTRING "${release}" 0 12 release)
set(PROJECT_VERSION ${VERSION})
set(VELMORA_RELEASE "${VERSION}-${release}")
file(READ ${platform}/manifest_web.webmanifest text)
rename_in(text)
file(WRITE ${SITE}/manifest.webmanifest "${text}")
string(APPEND list_text "kept manifest.webmanifest\n")
configure_file(${platform}/page_web.html ${work}/index.html @ONLY)
file(READ ${work}/index.html text)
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
configure_file(${platform}/service_worker_web.js ${work}/service-worker.js @ONLY)
run(${ESBUILD} ${work}/service-worker.js --minify --log-level=warning --outfile=${SITE}/service-worker.js)
file(WRITE ${SITE}/files.txt "${list_text}")

# The copies a host may serve compressed (not the texture: it may be
# replaced on the host, and a copy would outlive it), reproducibly: gzip
# keeps no name or date.
string(REGEX MATCHALL "[a-z]+ [^\n]+" lines "${list_text}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[a-z]+ " "" name "${line}")
  if(name MATCHES "\\.(html|js|css|wasm|webmanifest)$")
    execute_process(COMMAND ${GZIP} -9 -n -c ${SITE}/${name} OUTPUT_FILE ${SITE}/${name}.gz RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${GZIP} could not compress ${SITE}/${name}")
    endif()
    run(${BROTLI} -q 11 -f -o ${SITE}/${name}.br ${SITE}/${name})
  endif()
endforeach()
file(REMOVE_RECURSE ${work})
