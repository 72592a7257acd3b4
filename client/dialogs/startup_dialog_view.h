#pragma once
// The start-up dialog's view: draws the model and every dialog open over it with the
// dialog widgets, one frame per call, and hands what the user did to the model.
class Startup_dialog;

void draw_startup_dialog(Startup_dialog& dialog);
