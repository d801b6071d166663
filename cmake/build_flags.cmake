# The compiler settings every target of the project is built with, as one
# interface target, velmora_build_flags, made of three named parts. Nothing
# is set globally: a target gets them by linking velmora_build_flags.

# The animation is defined down to the last float rounding, on every
# platform: each float operation is rounded to float on its own, none is
# fused or reordered, whatever the optimiser likes.
#  - Contraction (a * b + c fused into one FMA rounding once): off. GCC
#    contracts across statements by default when the target has FMA;
#    x86-64's baseline has none and WebAssembly has no FMA at all, and the
#    fire's step today has no product that an addition follows, but a
#    -march that has FMA, or a new line of arithmetic, would change the
#    flame.
#  - Excess precision: none. x86-64 and MinGW's x86-64 do float arithmetic
#    in SSE registers, WebAssembly has exact f32 operations; only the 32-bit
#    x87 unit would keep extra bits, and no build here targets it.
#  - Fast-math (reassociation, reciprocals, no NaN or infinity rules): off.
# GCC and clang (MinGW's GCC and emscripten's clang included) say this with
# -ffp-contract=off -fno-fast-math; MSVC with /fp:precise (x64 code built
# without /arch:AVX2 has no FMA to contract into).
add_library(velmora_exact_floats INTERFACE)
if(MSVC)
  target_compile_options(velmora_exact_floats INTERFACE /fp:precise)
else()
  target_compile_options(velmora_exact_floats INTERFACE -ffp-contract=off -fno-fast-math)
endif()

# Warnings on, and clean: VELMORA_WERROR turns them into errors.
add_library(velmora_warnings INTERFACE)
if(MSVC)
  target_compile_options(velmora_warnings INTERFACE /W4 $<$<BOOL:${VELMORA_WERROR}>:/WX>)
  # fopen is what the reader means to use.
  target_compile_definitions(velmora_warnings INTERFACE _CRT_SECURE_NO_WARNINGS)
else()
  target_compile_options(velmora_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wdouble-promotion $<$<BOOL:${VELMORA_WERROR}>:-Werror>)
endif()

# The sanitizer build (VELMORA_SANITIZE) and the fuzz build (VELMORA_FUZZ,
# clang's libFuzzer with the same sanitizers); nothing otherwise.
add_library(velmora_sanitizers INTERFACE)
if(VELMORA_FUZZ)
  target_compile_options(velmora_sanitizers INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  target_link_options(velmora_sanitizers INTERFACE -fsanitize=address,undefined)
elseif(VELMORA_SANITIZE)
  target_compile_options(velmora_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(velmora_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

add_library(velmora_build_flags INTERFACE)
target_link_libraries(velmora_build_flags INTERFACE velmora_exact_floats velmora_warnings velmora_sanitizers)
if(MINGW)
  # libgcc, libstdc++ (and winpthread, where the compiler uses it) go into
  # every .exe, so it runs with nothing beside it but Data/.
  target_link_options(velmora_build_flags INTERFACE -static)
endif()
