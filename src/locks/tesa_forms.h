#pragma once

// The TESA encoder's card forms.

// Fills the main menu's items mTesaNewCard, mTesaCopyCard, mTesaOneTime, mTesaCheckOut and mTesaCardInfo; called once
// at program start.
void RegisterTesaForms();
