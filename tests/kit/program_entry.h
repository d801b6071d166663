/*
 * The program's main under another name, callable from a test.
 */
#pragma once

int velmoraMain(int argc, char** argv);
