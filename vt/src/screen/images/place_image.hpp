#pragma once
// Images on the grid between chunks of shell output.

namespace quenlar {

class Screen;

// What the owner does after every chunk of shell output: the placements, the
// stored kitty images and the kept files are emptied (the grid keeps the
// cells the images blanked), and the next chunk's image work starts from
// nothing.
void drop_chunk_images(Screen& screen);

}  // namespace quenlar
