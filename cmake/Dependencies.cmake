# Every third-party library comes from Debian's packages (scripts/packages.txt).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

set(Boost_NO_WARN_NEW_VERSIONS ON)
find_package(Boost 1.81 REQUIRED COMPONENTS log log_setup thread filesystem system regex iostreams
             program_options date_time locale url)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswresample libswscale)

find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_package(nlohmann_json REQUIRED)
find_package(GTest REQUIRED)

if(NOT TRALUME_SDK_ONLY)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Qml Quick QuickControls2 Multimedia Xml DBus Test QuickTest Network Concurrent)
  pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
  pkg_check_modules(PORTAUDIOCPP REQUIRED IMPORTED_TARGET portaudiocpp)
  # The sound libraries under PortAudio: the program routes their messages to the log.
  pkg_check_modules(AUDIO_BACKENDS REQUIRED IMPORTED_TARGET alsa jack)
  # The X server itself, for what Qt does not say of a window (its workspace) and for the start
  # benchmark's watch of the windows shown.
  pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
  # Xlib, whose handler of a broken connection the program replaces (gui/DisplayLoss.cpp).
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
endif()
