package com.baomidou.mybatisplus.annotation;

public @interface TableLogic { }
