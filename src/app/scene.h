// Start-up after the window exists: texture, render state, particles.
#pragma once

void initScene();
