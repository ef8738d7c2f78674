# One set of warnings for every target of both builds; warnings are errors.
add_compile_options(-Wall -Wextra -Wpedantic -Werror -Wshadow -Wconversion -Wno-sign-conversion)
# The position reduction relies on x87 extended precision and exact IEEE semantics.
add_compile_options(-fno-fast-math)
