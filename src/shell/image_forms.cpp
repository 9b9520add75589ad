#include "shell/image_forms.h"

std::uint32_t TPicture::Pixel(int, int) const {
    return 0;
}
bool PictureJpegSupported() {
    return false;
}
TPicture DecodePicture(std::string_view) {
    return {};
}
bool WritePicturePng(const TPicture&, const std::string&) {
    return false;
}
TImgCtrl::TImgCtrl(bool) {}
std::string TImgCtrl::LoadFileToStream(const std::string&) {
    return {};
}
TPicture TImgCtrl::LoadPicture(const std::string&) {
    return {};
}
bool TImgCtrl::ScaleToBitmap(const std::string&, int, int, int, bool, std::string& OutFile) {
    OutFile.clear();
    return false;
}
TPicture ScalePicture(const TPicture&, int, int, bool) {
    return {};
}
std::string NewPictureFileName(std::string_view) {
    return {};
}
void ReadImageSize(int& Width, int& Height) {
    Width = 800;
    Height = 600;
}
void TList_Image::AddImg_Imglist(const db::Variant&, const std::string&, const std::string&, int, const std::string&) {}
bool TList_Image::FindInList(const std::string&, const db::Variant&, int& Index, std::string&) {
    Index = -1;
    return false;
}
void TList_Image::LoadImages(web::Image&, web::DataSet&, const std::string&, const std::string&, const std::string&) {}
bool TList_Image::LoadImagesNonTable(web::Image&, const std::string&, const std::string&) {
    return false;
}
bool TList_Image::Upload_Non_Table_Image(web::ProgressBar*, const web::UploadedFile&, std::string& Result, bool,
                                         const std::string&, const std::string&) {
    Result.clear();
    return false;
}
bool TList_Image::Upload_Image(web::DataSet&, web::ProgressBar*, bool, const std::string&, const std::string&,
                               const std::string&, const std::string&, const web::UploadedFile&, std::string& Result) {
    Result.clear();
    return false;
}
bool TList_Image::LoadDocFile(const std::string&, const std::string&, std::string& LocalPath, const std::string&) {
    LocalPath.clear();
    return false;
}
