#pragma once
// Plugs the title, its key configuration, the solo menu and the free rules into the scene's frame
// drawing and the pause menu's key configuration page. Called once at start.
void install_menu_screens();
