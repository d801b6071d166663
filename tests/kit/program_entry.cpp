// The program's own main, renamed so a test can run start-up against the
// call recorder and watch it to the end.
#define main velmoraMain
#include "app/main.cpp"
