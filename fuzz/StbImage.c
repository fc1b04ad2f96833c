/* A copy of the same stb_image that the program links as a library, compiled with the build's
   own instrumentation, so the fuzzer and the sanitizers see into the decoder. */
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
