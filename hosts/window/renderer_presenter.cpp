// Drawing through SDL's renderer: each frame whole, enlarged crisp by a
// whole multiple and then smoothly by less than one, so that no screen
// pixel looks wider than its neighbour.

#include <algorithm>

#include "hosts/window/frame_layout.h"
#include "hosts/window/presenter.h"

namespace linesketch {
namespace {

class RendererPresenter final : public Presenter {
  public:
    RendererPresenter(SDL_Window* window, bool software, bool square_pixels)
        : window_(window), software_(software), square_pixels_(square_pixels) {}
    RendererPresenter(const RendererPresenter&) = delete;
    RendererPresenter& operator=(const RendererPresenter&) = delete;
    ~RendererPresenter() override;

    // Called once: false with SDL's reason where the renderer or its
    // texture cannot be made.
    bool open(std::string& error);

    void redraw_whole() override {}
    std::uint64_t present(const FrameContent& content, PointerFrame& pointer) override;

  private:
    bool ensure_prescaled(int factor_x, int factor_y);

    SDL_Window* window_;
    bool software_;  // SDL's software renderer, not OpenGL
    bool square_pixels_;
    WindowFrame frame_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;    // the 320 x 200 frame
    SDL_Texture* prescaled_ = nullptr;  // the frame enlarged by a whole multiple
    int prescale_x_ = 0;
    int prescale_y_ = 0;
    int max_prescale_ = 16;  // as large as the renderer's textures may be
};

RendererPresenter::~RendererPresenter() {
    if (prescaled_ != nullptr) {
        SDL_DestroyTexture(prescaled_);
    }
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
    }
}

bool RendererPresenter::open(std::string& error) {
    renderer_ = SDL_CreateRenderer(window_, -1, software_ ? SDL_RENDERER_SOFTWARE : 0);
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, Screen::width, Screen::height);
    }
    if (texture_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.max_texture_width > 0 &&
        info.max_texture_height > 0) {
        max_prescale_ = std::max(1, std::min(info.max_texture_width / Screen::width,
                                             info.max_texture_height / Screen::height));
    }
    return true;
}

bool RendererPresenter::ensure_prescaled(int factor_x, int factor_y) {
    if (prescaled_ != nullptr && prescale_x_ == factor_x && prescale_y_ == factor_y) {
        return true;
    }
    if (prescaled_ != nullptr) {
        SDL_DestroyTexture(prescaled_);
    }
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   Screen::width * factor_x, Screen::height * factor_y);
    prescale_x_ = prescaled_ != nullptr ? factor_x : 0;
    prescale_y_ = prescaled_ != nullptr ? factor_y : 0;
    if (prescaled_ != nullptr) {
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    return prescaled_ != nullptr;
}

std::uint64_t RendererPresenter::present(const FrameContent& content, PointerFrame& pointer) {
    frame_.compose(content);
    const std::uint64_t ready = SDL_GetPerformanceCounter();
    SDL_UpdateTexture(texture_, nullptr, frame_.pixels().data(), Screen::width * 4);

    int output_w = 0;
    int output_h = 0;
    SDL_GetRendererOutputSize(renderer_, &output_w, &output_h);
    const FrameLayout layout = frame_layout(output_w, output_h, square_pixels_);
    int window_w = 0;
    int window_h = 0;
    SDL_GetWindowSize(window_, &window_w, &window_h);
    pointer = {layout, output_w, output_h, window_w, window_h};
    const SDL_Rect target{layout.x, layout.y, layout.width, layout.height};
    // SDL's software renderer smooths slowly: there each screen pixel goes
    // straight to whole window pixels, some rows one taller than others,
    // which blurs nothing at all.
    const bool prescaled = layout.prescale_x > 0 && !software_ &&
                           ensure_prescaled(std::min(layout.prescale_x, max_prescale_),
                                            std::min(layout.prescale_y, max_prescale_)) &&
                           SDL_SetRenderTarget(renderer_, prescaled_) == 0 &&
                           SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) == 0;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, prescaled ? prescaled_ : texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    return ready;
}

}  // namespace

std::unique_ptr<Presenter> renderer_presenter(SDL_Window* window, bool software, bool square_pixels,
                                              std::string& error) {
    auto presenter = std::make_unique<RendererPresenter>(window, software, square_pixels);
    if (!presenter->open(error)) {
        return nullptr;
    }
    return presenter;
}

}  // namespace linesketch
