// One visitor from several lambdas, for the std::visit tables of the editor's handlers.
#pragma once

namespace ui {

template <class... F>
struct Visit : F... {
    using F::operator()...;
};
template <class... F>
Visit(F...) -> Visit<F...>;

}  // namespace ui
