// frontend_ega: the front-end on an EGA in its 320 x 200 16-colour mode.
#include "hosts/Run.h"
#include "video/EgaScreen.h"

int main(int argc, char** argv) {
    const hosts::Build build{"frontend_ega", machine::DisplayKind::ega, [](machine::Pc& m) {
                                 return std::make_unique<video::EgaScreen>(m, data::egaArt());
                             }};
    return hosts::runHost(argc, argv, build);
}
