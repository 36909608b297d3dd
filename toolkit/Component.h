// The roots of the toolkit's classes: TObject, and TComponent, which owns other components.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// A component owns the components adopted by it (those created with it as owner) and destroys
// them with itself, the last created first.
class TComponent : public TObject {
 public:
  TComponent() = default;
  ~TComponent() override { DestroyComponents(); }

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Takes ownership of a component made with this one as owner; returns it.
  template <class T>
  T* Adopt(std::unique_ptr<T> component) {
    T* const raw = component.get();
    components_.push_back(std::move(component));
    return raw;
  }

 protected:
  // Destroys the owned components now, the last created first.
  void DestroyComponents() noexcept {
    while (!components_.empty()) components_.pop_back();
  }

 private:
  std::string name_;
  std::vector<std::unique_ptr<TComponent>> components_;
};
