#pragma once
// The difficulty list of the solo menu: Easy, Normal, Hard, VeryHard and Nightmare
// (the last two only once unlocked) and the back item, the cursor's item lit and
// marked.
class Game_Scene;

// cursor 0..4 a difficulty, 5 the back item.
void draw_difficulty_list(const Game_Scene& scene, int cursor, float cx, float cy);
