// frontend_cga: the front-end on a CGA in its 320 x 200 4-colour mode.
#include "hosts/Run.h"
#include "video/cga/CgaScreen.h"

int main(int argc, char** argv) {
    const hosts::Build build{"frontend_cga", machine::DisplayKind::cga, [](machine::Pc& m) {
                                 return std::make_unique<video::cga::CgaScreen>(m, data::cgaArt());
                             }};
    return hosts::runHost(argc, argv, build);
}
