# Makes the web page's folder as it is served (cmake -P, after the
# program's link), of src/platform/web/ and the program's script and
# module. esbuild bundles the page from its entry points and names what it
# emits by its content (name.HASH.ext, HASH eight of A-Z and 2-7), so a
# host may keep those for a year: the page's modules (js/page.js and what
# it imports) into one script, its style, and the files they import (the
# program's module and frame, the icons) as they are; the program's script
# and js/start.js are minified alone. Each file that names another has it
# from esbuild or from the site's list, never by replacing its name in a
# text: the page's modules import js/site.js, which this script writes of
# what they share with the worker (the texture's path, the caches' name,
# the program's script and its size); index.html, manifest.webmanifest and
# the worker's own module are written of the list. The few files whose
# names stay (index.html, service-worker.js, manifest.webmanifest, and the
# texture, which may be replaced on the host) name the others, so they
# change with every release that changes anything. The site's list, made
# of esbuild's metafiles, holds each file with its role and size;
# files.txt is written of it, for the release and its tests:
#   page       index.html, the page's address
#   kept       kept by the service worker for offline visits (all index.html
#              names, and what the page fetches)
#   installing fetched by a browser that installs the page (the icons the
#              manifest names)
#   worker     service-worker.js
#   data       Data/Particle.bmp, fetched afresh
# Each compressible file gets .gz and .br copies beside it, for hosts that
# serve them.
#
#   cmake -DPROGRAM=folder-with-velmora.js-and-.wasm -DSOURCE=project -DSITE=folder
#         -DVERSION=x.y.z -DESBUILD=esbuild -DBROTLI=brotli -DZOPFLI=zopfli -P web_site.cmake
cmake_policy(VERSION 3.25)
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
file(MAKE_DIRECTORY ${SITE})
set(work ${PROGRAM}/site-work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
file(COPY ${web}/js ${web}/icons ${web}/page.css ${web}/service-worker.js DESTINATION ${work})
file(COPY ${PROGRAM}/velmora.wasm DESTINATION ${work})

# Written once: the texture's path (the program's own source has its
# own, src/texture/particle_texture.cpp) and the name of the page's caches.
set(texture Data/Particle.bmp)
set(cache_prefix velmora-)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${work} RESULT_VARIABLE failed ERROR_VARIABLE said OUTPUT_QUIET)
  if(failed)
    message(FATAL_ERROR "${ARGN} failed: ${said}")
  endif()
endfunction()
# The options the esbuild of Debian 12 (0.17) and 13 (0.25) both have.
set(named --minify --log-level=warning --outdir=out --outbase=. --entry-names=[dir]/[name].[hash])
# What esbuild's [hash] is in a name (eight of base32's letters and digits:
# page.FRS74V3O.css), as a JavaScript pattern, by which the page and its
# worker tell a named file (js/site.js, worker-site.js) and hosts the
# files they may keep for a year (docs/web.md). Each name esbuild gives is
# checked against it: another esbuild's hashes stop the build here.
set(name_hash "[A-Z2-7]{8}")
# (CMake's expressions have no {n}: the class written out n times.)
string(REGEX MATCH "^(.+){([0-9]+)}$" name_hash_cmake "${name_hash}")
string(REPEAT "${CMAKE_MATCH_1}" ${CMAKE_MATCH_2} name_hash_cmake)

# The site's list: each file as "source=served=bytes", in the order esbuild
# gives them. `metafile` is esbuild's, run in `work`.
set(site "")
function(take metafile)
  file(READ ${work}/${metafile} meta)
  string(JSON count LENGTH "${meta}" outputs)
  math(EXPR last "${count} - 1")
  foreach(at RANGE ${last})
    string(JSON output MEMBER "${meta}" outputs ${at})
    string(JSON source ERROR_VARIABLE none GET "${meta}" outputs "${output}" entryPoint)
    if(none)
      # A file an entry imports, as it is: its one input.
      string(JSON source MEMBER "${meta}" outputs "${output}" inputs 0)
    endif()
    string(REGEX REPLACE "^out/" "" served "${output}")
    if(NOT served MATCHES "\\.${name_hash_cmake}\\.[a-z]+$")
      message(FATAL_ERROR "esbuild named ${source} ${served}, without a hash of the form ${name_hash}")
    endif()
    file(SIZE ${work}/${output} bytes)
    # (A file two runs import is listed once: its name is its content's.)
    if(NOT "${source}=${served}=${bytes}" IN_LIST site)
      list(APPEND site "${source}=${served}=${bytes}")
    endif()
  endforeach()
  set(site "${site}" PARENT_SCOPE)
endfunction()
# The served name and size of `source`, as `name` and `name`_bytes.
function(served source name)
  foreach(entry IN LISTS site)
    if(entry MATCHES "^([^=]+)=([^=]+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL source)
      set(${name} ${CMAKE_MATCH_2} PARENT_SCOPE)
      set(${name}_bytes ${CMAKE_MATCH_3} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "the page's build made no ${source}")
endfunction()

# The files the page takes as they are (the program's module and frame,
# the icons), named by esbuild: assets.js, which imports them, is not served.
file(GLOB icons RELATIVE ${work} ${work}/icons/*.png)
set(assets "")
set(at 0)
foreach(asset IN ITEMS velmora.wasm LISTS icons)
  string(APPEND assets "export { default as file${at} } from \"./${asset}\";\n")
  math(EXPR at "${at} + 1")
endforeach()
file(WRITE ${work}/assets.js "${assets}")
set(as_they_are --asset-names=[dir]/[name].[hash] --loader:.wasm=file --loader:.html=file --loader:.png=file
                --public-path=.)
run(${ESBUILD} assets.js ${named} --bundle --format=esm ${as_they_are} --metafile=assets.json)
take(assets.json)
list(FILTER site EXCLUDE REGEX "^assets\\.js=")
served(velmora.wasm program_module)

# The program's script and the page's start, minified alone; the script is
# told its module's name (src/platform/module_name_web.js), for a page that
# gives it none, and as it runs in a browser only, it leaves out what it
# does for module loaders (CommonJS, AMD).
file(COPY ${PROGRAM}/velmora.js DESTINATION ${work})
run(${ESBUILD} velmora.js js/start.js ${named} "--define:VELMORA_MODULE_FILE=\"${program_module}\""
    --define:exports=undefined --define:module=undefined --define:define=undefined --metafile=program.json)
take(program.json)
served(velmora.js program_script)

# The program's frame (program.html), a document too small to be worth a
# request of its own (and Chromium would ask for it twice, once for the
# frame and once for the worker, as a frame's document is kept apart in its
# HTTP cache): the frame is made of its markup (srcdoc), which index.html
# and the page carry, on one line.
file(READ ${web}/program.html program_frame)
string(REGEX REPLACE "\n *" " " program_frame "${program_frame}")
string(STRIP "${program_frame}" program_frame)
string(REPLACE "\\" "\\\\" escaped "${program_frame}")
string(REPLACE "\"" "\\\"" escaped "${escaped}")
set(program_frame_js "\"${escaped}\"")
string(REPLACE "&" "&amp;" program_frame_attribute "${program_frame}")
string(REPLACE "\"" "&quot;" program_frame_attribute "${program_frame_attribute}")

# The page's modules, with what they share with the worker, and its style.
# (What the page and its worker share is written once, for both modules.)
set(shared_with_worker "\
export const texturePath = \"${texture}\";
export const cachePrefix = \"${cache_prefix}\";
export const nameHash = \"${name_hash}\";
")
file(WRITE ${work}/js/site.js "\
// Made by the build (cmake/web_site.cmake): what the page and its worker
// share, and the program's files by their served names.
${shared_with_worker}export const programScript = \"./${program_script}\";
export const programScriptBytes = ${program_script_bytes};
export { default as programModule } from \"../velmora.wasm\";
export const programFrame = ${program_frame_js};
")
run(${ESBUILD} js/page.js page.css ${named} --bundle --format=esm ${as_they_are} --metafile=page.json)
take(page.json)

# The manifest: the source's, each icon by its served name.
file(READ ${web}/manifest.webmanifest manifest)
string(JSON count LENGTH "${manifest}" icons)
math(EXPR last "${count} - 1")
set(installing "")
foreach(at RANGE ${last})
  string(JSON icon GET "${manifest}" icons ${at} src)
  served(${icon} icon_served)
  string(JSON manifest SET "${manifest}" icons ${at} src "\"${icon_served}\"")
  list(APPEND installing ${icon_served})
endforeach()
# As CMake writes JSON, on one line, without the spaces around its colons.
string(REGEX REPLACE "\n *" "" manifest "${manifest}")
string(REPLACE "\" : " "\":" manifest "${manifest}")
file(WRITE ${work}/out/manifest.webmanifest "${manifest}\n")

# index.html: what it asks for at once, all the first frame needs (not
# when another file names it), from the list.
served(icons/velmora-32.png favicon)
served(page.css style)
served(js/page.js page_script)
served(js/start.js start_script)
set(VELMORA_HEAD "\
<link rel=\"icon\" type=\"image/png\" sizes=\"32x32\" href=\"${favicon}\">
<link rel=\"manifest\" href=\"manifest.webmanifest\">
<link rel=\"stylesheet\" href=\"${style}\">
<link rel=\"modulepreload\" href=\"${page_script}\">
<link rel=\"preload\" href=\"${program_script}\" as=\"fetch\" crossorigin>
<link rel=\"preload\" href=\"${program_module}\" as=\"fetch\" crossorigin>
<link rel=\"preload\" href=\"${texture}\" as=\"fetch\" crossorigin>
<script src=\"${start_script}\" defer></script>")
set(VELMORA_PROGRAM_FRAME "${program_frame_attribute}")
set(VELMORA_SCRIPT_BYTES ${program_script_bytes})
set(VELMORA_MODULE_BYTES ${program_module_bytes})
set(PROJECT_VERSION ${VERSION})
configure_file(${web}/index.html ${work}/index.html @ONLY)
file(READ ${work}/index.html text)
string(REGEX REPLACE "<!--[^>]*-->\n?" "" text "${text}") # its comments are for its readers
file(WRITE ${work}/out/index.html "${text}")

# files.txt: every file but the worker's, by its role: kept but the icons
# the manifest names.
set(list_text "page index.html\n")
foreach(entry IN LISTS site)
  string(REGEX REPLACE "^[^=]+=([^=]+)=.*$" "\\1" name "${entry}")
  if(name IN_LIST installing)
    string(APPEND list_text "installing ${name}\n")
  else()
    string(APPEND list_text "kept ${name}\n")
  endif()
endforeach()
string(APPEND list_text "kept manifest.webmanifest\n")
# The release is named by its version and by the hashes of everything it
# has, so that a rebuild of the same version with other content is another
# release.
string(SHA256 release "${list_text}")
string(SUBSTRING "${release}" 0 12 release)

# The worker, with its own module: its cache, the release, and what it
# keeps, the page first (esbuild bundles them into one classic script).
string(REGEX MATCHALL "kept [^\n]+" kept "${list_text}")
string(REPLACE "kept " "" kept "${kept}")
list(TRANSFORM kept PREPEND "\"")
list(TRANSFORM kept APPEND "\"")
list(JOIN kept ", " kept)
file(WRITE ${work}/worker-site.js "\
// Made by the build (cmake/web_site.cmake): the worker's cache, release
// and files.
export const cacheName = \"${cache_prefix}${VERSION}\";
${shared_with_worker}export const release = \"${VERSION}-${release}\";
export const kept = [\"./\", ${kept}];
")
run(${ESBUILD} service-worker.js --minify --log-level=warning --bundle --format=iife --outfile=out/service-worker.js)
file(MAKE_DIRECTORY ${work}/out/Data)
configure_file(${SOURCE}/${texture} ${work}/out/${texture} COPYONLY)
string(APPEND list_text "worker service-worker.js\ndata ${texture}\n")
file(WRITE ${work}/out/files.txt "${list_text}")

# Into SITE, each file listed, with the copies a host may serve compressed
# (not the texture: it may be replaced on the host, and a copy would
# outlive it), reproducibly: zopfli writes no name or date.
string(REGEX MATCHALL "[a-z]+ [^\n]+" lines "${list_text}")
set(made_text "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[a-z]+ " "" name "${line}")
  set(from ${work}/out/${name})
  if(name MATCHES "\\.(html|js|css|wasm|webmanifest)$")
    execute_process(COMMAND ${ZOPFLI} -c ${from} OUTPUT_FILE ${from}.gz RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${ZOPFLI} could not compress ${from}")
    endif()
    run(${BROTLI} -q 11 -f -o ${from}.br ${from})
    set(copies ${name} ${name}.gz ${name}.br)
  else()
    set(copies ${name})
  endif()
  foreach(copy IN LISTS copies)
    configure_file(${work}/out/${copy} ${SITE}/${copy} COPYONLY)
    string(APPEND made_text "${copy}\n")
  endforeach()
endforeach()
configure_file(${work}/out/files.txt ${SITE}/files.txt COPYONLY)
file(WRITE ${made_list} "${made_text}files.txt\n")
file(REMOVE_RECURSE ${work})
