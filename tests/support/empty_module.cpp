// A loadable module without the wave entry point, for the loader's tests.
extern "C" int pulsoro_test_empty_module() { return 0; }
