# Lays out the static site in SITE_DIR from the page's files, the converter, the icons, the
# example a visitor may try and the npm packages' browser builds; writes the service worker
# with the list of the site's files and a digest of them that names its cache.
#   cmake -DSOURCE_DIR= -DPAGE_FILES= -DCONVERTER_DIR= -DNODE_MODULES= -DICON_DIR= -DEXAMPLE=
#         -DSITE_DIR=
#         -P assemble_site.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${SITE_DIR})
file(MAKE_DIRECTORY ${SITE_DIR}/icons ${SITE_DIR}/examples ${SITE_DIR}/vendor/three)

foreach(name IN LISTS PAGE_FILES)
    file(COPY_FILE ${SOURCE_DIR}/${name} ${SITE_DIR}/${name})
endforeach()
# The converter's builds, those with threads with the script their workers start from.
foreach(build "" -simd -threads -simd-threads)
    set(names dump2obj${build}.js dump2obj${build}.wasm)
    if(build MATCHES "threads")
        list(APPEND names dump2obj${build}.worker.js)
    endif()
    foreach(name IN LISTS names)
        file(COPY_FILE ${CONVERTER_DIR}/${name} ${SITE_DIR}/${name})
    endforeach()
endforeach()
foreach(name dump2obj.svg dump2obj-48.png dump2obj-256.png)
    file(COPY_FILE ${ICON_DIR}/${name} ${SITE_DIR}/icons/${name})
endforeach()
file(COPY_FILE ${EXAMPLE} ${SITE_DIR}/examples/chair.txt)

file(COPY_FILE ${NODE_MODULES}/fflate/esm/browser.js ${SITE_DIR}/vendor/fflate.js)
file(COPY_FILE ${NODE_MODULES}/fflate/LICENSE ${SITE_DIR}/vendor/fflate.LICENSE)
set(three ${NODE_MODULES}/three)
file(COPY_FILE ${three}/LICENSE ${SITE_DIR}/vendor/three/LICENSE)
foreach(name three.module.js three.core.js)
    file(COPY_FILE ${three}/build/${name} ${SITE_DIR}/vendor/three/${name})
endforeach()
# The add-on imports the library by its package name, which a browser resolves only through an
# import map, an inline script the page's policy forbids: it imports it by its path instead.
foreach(addon controls/OrbitControls.js)
    file(READ ${three}/examples/jsm/${addon} text)
    string(REPLACE "from 'three';" "from './three.module.js';" text "${text}")
    get_filename_component(name ${addon} NAME)
    file(WRITE ${SITE_DIR}/vendor/three/${name} "${text}")
endforeach()

file(GLOB_RECURSE files RELATIVE ${SITE_DIR} ${SITE_DIR}/*)
list(SORT files)
set(digests "")
set(listed "'./'")
foreach(name IN LISTS files)
    file(SHA256 ${SITE_DIR}/${name} digest)
    string(APPEND digests "${name} ${digest}\n")
    string(APPEND listed ", '${name}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
set(SITE_FILES ${listed})
configure_file(${SOURCE_DIR}/sw.js.in ${SITE_DIR}/sw.js @ONLY)
