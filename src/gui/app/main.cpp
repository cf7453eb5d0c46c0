// Pingtide: tells blog search engines about your blogs.
#include "app/CPingtideApp.h"

int main(int argc, char** argv) {
    pingtide::gui::CPingtideApp app(argc, argv);
    return app.InitInstance();
}
