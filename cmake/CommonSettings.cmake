# Compile settings that every target of the project takes.
add_library(pixhoard_common_cfg INTERFACE)
target_compile_features(pixhoard_common_cfg INTERFACE cxx_std_20)
target_compile_options(pixhoard_common_cfg INTERFACE -Wall -Wextra)
target_compile_definitions(pixhoard_common_cfg INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  PIXHOARD_VERSION="${PROJECT_VERSION}")
if(PIXHOARD_WERROR)
  target_compile_options(pixhoard_common_cfg INTERFACE -Werror)
endif()
if(PIXHOARD_SANITIZE)
  target_compile_options(pixhoard_common_cfg INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(pixhoard_common_cfg INTERFACE -fsanitize=address,undefined)
endif()
