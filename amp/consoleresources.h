#pragma once

// The images are compiled into the console core, a static library: a linker may leave out the
// resource table unless something refers to it. Every program and test that shows images calls this
// once before building windows; it is cheap to call again.
void initConsoleResources();
