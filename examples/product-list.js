// Collects the product cards of a listing page into structured rows.
// Arguments: args.pageSize (how many cards to keep) and an optional keyword.
const { keyword } = args;
const limit = Number(args.pageSize || 20);

if (document.querySelector('.login-form, .captcha')) {
  throw new Error('登录/验证码拦截');
}

const rows = Array.from(document.querySelectorAll('.product-card'))
  .map((card) => ({
    title: card.querySelector('.title')?.textContent?.trim() ?? '',
    price: card.querySelector('.price')?.textContent?.trim() ?? '',
    url: card.querySelector('a')?.href ?? '',
  }))
  .filter((row) => !keyword || row.title.includes(keyword))
  .slice(0, limit);

return { columns: ['title', 'price', 'url'], rows };
