// Compiled by the layering checks (layering.cmake) with the include folders of one library: it
// includes the header that LAYERING_HEADER names, and nothing else.
#include LAYERING_HEADER
